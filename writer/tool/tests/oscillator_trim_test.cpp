// The search for the trim code over scripted measurements, and the listing of every code.
#include "writer/tool/oscillator_trim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "writer/testsupport/sim_fixture.h"

namespace qelo::writer::testing {
namespace {

// Runs the search and the listing with scripted frequencies in place of the writer's measurement.
// The order of the calls matters: each answer belongs to a position in the sequence, not to a
// code.
class TrimSearchTest : public support::SimWriterTest {
  protected:
    void SetUp() override {
        options.chip = "Qelo3k10";
        ASSERT_TRUE(Start());
        // Comes after Start, as commands and streams are dereferenced here and the trim keeps
        // references to them.
        trim = std::make_unique<OscillatorTrim>(*commands, *streams, output.file());
    }
    // Answers the measurements in call order from answers; records the codes measured.
    void Script(const std::vector<int>& answers) {
        // answers is captured by value because callers pass temporaries. The length of measured
        // picks the next answer, so a test has to clear measured before it starts a new script.
        // Past the end of the script the answer is 0, a failed measurement.
        trim->SetMeasure([this, answers](uint8_t code) {
            measured.push_back(code);
            return measured.size() <= answers.size() ? answers[measured.size() - 1] : 0;
        });
    }
    std::unique_ptr<OscillatorTrim> trim;
    std::vector<int> measured;
};

// In Hz, while f counts tenths of a MHz: 100 * 100000 = 10000000.
constexpr int T = 10000000;  // the target of f = 100
constexpr int Fast = T + 300000;
constexpr int Slow = T - 300000;

// A higher code gives a lower frequency, so a fast answer moves the search up. The expected codes
// come from halving 38..127, rounding down: (38 + 127) / 2 = 82, after a fast answer (82 + 127) /
// 2 = 104, then after a slow one (82 + 104) / 2 = 93. The search ends on an exact hit or when an
// answer no longer moves a bound. Then the last code and its two neighbours are measured afresh,
// and only these three compete, by distance from the target whatever its sign.
TEST_F(TrimSearchTest, BinarySearchAndTies) {
    struct Case {
        const char* name;
        std::vector<int> answers;  // in call order: the search, then mid-1, mid, mid+1
        std::vector<int> codes;    // the codes measured, in order
        int chosen;
    };
    const std::vector<Case> cases = {
        {"exact hit stops at once", {T, T + 9, T, T - 9}, {82, 81, 82, 83}, 82},
        {"fast then slow",
         {Fast, Slow, Slow, Slow, Slow, Slow, Fast, T + 50, T + 20, T - 30},
         {82, 104, 93, 87, 84, 83, 82, 81, 82, 83},
         82},
        {"ties 5 5 5 go to mid-1", {T, T + 5, T - 5, T + 5}, {82, 81, 82, 83}, 81},
        {"6 5 5 goes to mid+1", {T, T + 6, T - 5, T + 5}, {82, 81, 82, 83}, 83},
        {"6 4 5 stays at mid", {T, T + 6, T + 4, T - 5}, {82, 81, 82, 83}, 82},
        {"target below code 127: mid 126",
         {Fast, Fast, Fast, Fast, Fast, Fast, Fast, Fast, Fast, Fast, T + 1},
         {82, 104, 115, 121, 124, 125, 126, 126, 125, 126, 127},
         127},
        {"target above code 38: mid 38, may choose 37",
         {Slow, Slow, Slow, Slow, Slow, Slow, Slow, Slow, T - 1, Slow, Slow},
         {82, 60, 49, 43, 40, 39, 38, 38, 37, 38, 39},
         37},
        {"a failed measurement counts as too slow",
         {0, Fast, Fast, Fast, Fast, Fast, Fast, Fast, T + 10, T + 40, T - 70},
         {82, 60, 71, 76, 79, 80, 81, 81, 80, 81, 82},
         80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        measured.clear();
        Script(c.answers);
        EXPECT_EQ(trim->SearchResCode(100), c.chosen);
        EXPECT_EQ(std::vector<int>(measured.begin(), measured.end()), c.codes);
    }
}

TEST_F(TrimSearchTest, MessagesAndUnsupportedTargets) {
    Script({T, T + 6, T + 4, T - 5});
    EXPECT_EQ(trim->SearchResCode(100), 82);
    // The code is printed in hex, 82 being 52. The deviation is 4 Hz in 10000000, or 0.00004
    // percent.
    EXPECT_EQ(output.Text(),
              "\n     Execute Frequecy Adjust to 10.000000 MHz.\n"
              "     Desires res code is 52, measured 10000004 Hz (0.000040%).\n");

    // 49 and 141 lie just outside the supported 50..140; 0 and 255 are the ends of uint8_t. None
    // of them may cause a measurement.
    for (int f : {49, 141, 0, 255}) {
        SCOPED_TRACE(f);
        measured.clear();
        const size_t before = output.Text().size();
        EXPECT_EQ(trim->SearchResCode(static_cast<uint8_t>(f)), NoResCode);
        EXPECT_TRUE(measured.empty());
        EXPECT_NE(output.Text().find("     Un-supported frequency", before), std::string::npos);
        EXPECT_NE(output.Text().back(), '\n');  // the line has no end of its own
    }
    for (int f : {50, 140}) {
        SCOPED_TRACE(f);
        measured.clear();
        // The first answer is an exact hit and ends the search at 82. The three that follow tie at
        // distance 0, and a tie goes to mid-1, hence 81.
        Script({f * 100000, f * 100000, f * 100000, f * 100000});
        EXPECT_EQ(trim->SearchResCode(static_cast<uint8_t>(f)), 81);
    }
}

// Without any valid measurement no code is chosen: a guess must not go into the one-time byte.
TEST_F(TrimSearchTest, NoMeasurementChoosesNoCode) {
    Script({});
    EXPECT_EQ(trim->SearchResCode(100), NoResCode);
    // Eight measurements of the search, each taken as too slow, and three of the final round.
    EXPECT_EQ(measured.size(), 11u);  // 82 60 49 43 40 39 38 38, then 37 38 39
    EXPECT_EQ(output.Text().find("Desires"), std::string::npos);
}

TEST_F(TrimSearchTest, ListingOfEveryCode) {
    Script({});
    std::vector<int> answers;
    // 80 codes falling by 50000 Hz each, from 12 MHz at 0x30 to 12000000 - 79 * 50000 = 8050000 at
    // 0x7F.
    for (int code = 0x30; code <= 0x7F; ++code) answers.push_back(12000000 - (code - 0x30) * 50000);
    Script(answers);
    float passRatio = 0;
    EXPECT_TRUE(trim->FrequencyListing(passRatio));
    EXPECT_EQ(passRatio, 100.0f);
    const std::string text = output.Text();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "     code[30= 25.0R]: Freq=12.000000 MHz 0.000000% step-up\n");
    // The step is relative to the code's own frequency, not the one before: 50000 / 11950000 =
    // 0.41841 percent. The first code has no predecessor and shows 0.
    EXPECT_NE(text.find("     code[31= 25.5R]: Freq=11.950000 MHz 0.418410% step-up\n"),
              std::string::npos);
    EXPECT_NE(text.find("     code[7f= 64.5R]: Freq= 8.050000 MHz 0.621118% step-up\n"),
              std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 80);

    // A code without a measurement ends the listing there.
    answers[0x10] = 0;
    measured.clear();
    Script(answers);
    const size_t before = output.Text().size();
    EXPECT_FALSE(trim->FrequencyListing(passRatio));
    EXPECT_EQ(passRatio, 0.0f);
    const std::string more = output.Text().substr(before);
    // Code 0x40 fails: the 16 codes before it have their lines, and the failed one is measured as
    // the 17th but not printed.
    EXPECT_EQ(std::count(more.begin(), more.end(), '\n'), 0x10);
    EXPECT_EQ(measured.size(), 0x11u);
}

}  // namespace
}  // namespace qelo::writer::testing

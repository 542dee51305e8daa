// The injected faults of the failure paths, each as a host meets it through its transport and
// commands on the in-process link.
#include <gtest/gtest.h>

#include "writer/testsupport/sim_fixture.h"

namespace qelo::writersim {
namespace {

using namespace qelo::writer;

SimOptions WithFaults(std::initializer_list<const char*> faults, const char* chip = "") {
    SimOptions options;
    options.chip = chip;
    for (const char* text : faults) {
        Fault fault{};
        std::string error;
        EXPECT_TRUE(ParseFault(text, fault, error)) << error;
        options.faults.push_back(fault);
    }
    return options;
}

// The first restart goes as usual; the second meets the fault, or not.
TEST(FaultTest, DeviceStaysAwayAtTheChosenRestart) {
    struct Case {
        const char* fault;
        bool backAfter1000;  // found when the host looks again after 1000 ms
        bool backAfter4000;  // found when it looks once more 3000 ms later
    };
    const Case cases[] = {
        {"stay-away=2", false, false},
        {"stay-away=2:2500", false, true},
        {"stay-away=3", true, true},
    };
    for (const Case& c : cases) {
        support::InProcessSim host(WithFaults({c.fault}));
        ASSERT_TRUE(host.Open());
        ASSERT_TRUE(host.Restart(OpEnterBoot, 1000)) << c.fault;
        bool back = host.Restart(OpLeaveBoot, 1000);
        EXPECT_EQ(back, c.backAfter1000) << c.fault;
        if (!back) {
            host.transport.Sleep(3000);
            back = host.Open();
        }
        EXPECT_EQ(back, c.backAfter4000) << c.fault;
        if (!c.backAfter4000) {
            EXPECT_EQ(host.transport.HidStatus(), 1) << "no device listed";
        }
        EXPECT_EQ(host.device.Restarts(), 2) << c.fault;
    }
}

TEST(FaultTest, SilentDeviceIsFoundButNeverAnswers) {
    support::InProcessSim silent(WithFaults({"silent"}));
    ASSERT_TRUE(silent.Open());
    EXPECT_EQ(silent.transport.GetPipeStages(), 1);  // no probe came back
    EXPECT_FALSE(silent.commands.SyncTest(false, false));
    EXPECT_EQ(silent.Major(), 255);

    // Silent from its first restart on: the boot loader does not answer.
    support::InProcessSim boot(WithFaults({"silent=1"}));
    ASSERT_TRUE(boot.Open());
    EXPECT_EQ(boot.transport.GetPipeStages(), 64);
    EXPECT_TRUE(boot.commands.SyncTest(false, false));
    ASSERT_TRUE(boot.Restart(OpEnterBoot, 1000));
    EXPECT_EQ(boot.Major(), 255);
}

// Counted per test: the second test fails, the ones before and after it pass.
TEST(FaultTest, WrongEchoInTheChosenSynchronizationTest) {
    support::InProcessSim host(WithFaults({"sync-test=2"}));
    ASSERT_TRUE(host.Open());
    EXPECT_TRUE(host.commands.SyncTest(false, false));
    EXPECT_FALSE(host.commands.SyncTest(false, false));
    EXPECT_TRUE(host.commands.SyncTest(false, false));
}

// The curve's counts at its codes, straight lines between them, level beyond them; a failed
// measurement at one code.
TEST(FaultTest, OscillatorCurveAndAFailedMeasurement) {
    SimOptions options = WithFaults({"measure-fail=0x32"}, "Qelo3k10");
    std::string error;
    ASSERT_TRUE(ParseOscillatorCurve("60=1000,38=500,40=500,70=600.5", options.oscillator, error))
        << error;
    support::InProcessSim host(options);
    ASSERT_TRUE(host.Open());
    ASSERT_TRUE(host.commands.SelectChip(0xF1, 0, false));
    const auto hz = [](uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        return FrequencyFromCounts(a, b, c, d);
    };
    const struct {
        uint8_t code;
        int hz;
    } cases[] = {
        {37, hz(500, 500, 500, 500)},  // level before the first point
        {38, 7054000},
        {39, 7054000},  // between two equal points: a tie
        {40, 7054000},
        {45, hz(625, 625, 625, 625)},  // a quarter of the way from 500 to 1000
        {49, hz(725, 725, 725, 725)},
        {50, 0},  // the failed measurement
        {51, hz(775, 775, 775, 775)},
        {60, 3527000},
        {70, hz(600, 600, 601, 601)},   // a count between two whole numbers
        {127, hz(600, 600, 601, 601)},  // level beyond the last point
    };
    for (const auto& c : cases) EXPECT_EQ(host.commands.MeasureFrequency(c.code), c.hz) << +c.code;
}

}  // namespace
}  // namespace qelo::writersim

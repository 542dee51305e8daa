/*
 * Checks how the simulator's command line and its fault texts are turned into options, mostly with
 * tables of accepted and refused inputs. ParseFault is called directly on single texts, while
 * whole command lines go through the helper Parse, which builds the argument array a main function
 * would get. Every refused input must also leave an error text, and for command lines that text
 * must contain the expected message. The cases share no state: each parse starts with fresh
 * options or a fresh fault.
 */
#include "writersim/device/sim_options.h"

#include <gtest/gtest.h>

namespace qelo::writersim {
namespace {

// Refused rows give only the text and false; the defaults then filled in for kind, n and delayMs
// are not looked at.
TEST(ParseFaultTest, FaultTexts) {
    struct Case {
        const char* text;
        bool ok;
        FaultKind kind = FaultKind::DropReply;
        int n = 0;
        int delayMs = 0;
    };
    // Rows stand in groups around the edges of a fault's syntax. A number may be optional (silent
    // gives n = 0) yet not left empty after its sign (silent=). Counting starts at 0 for boot-echo
    // but at 1 for stay-away and sync-test. Hexadecimal is taken too: 0x7E is 7 * 16 + 14 = 126.
    const Case cases[] = {
        {"drop-reply=12", true, FaultKind::DropReply, 12, 0},
        {"sync-echo=5", true, FaultKind::SyncEcho, 5, 0},
        {"sync-echo=6", false},
        {"sync-echo=0", false},
        {"max-buffers=16", true, FaultKind::MaxBuffers, 16, 0},
        {"no-lag", true, FaultKind::NoLag, 0, 0},
        {"no-lag=1", false},
        {"delay-reply=7", true, FaultKind::DelayReply, 7, DefaultReplyDelayMs},
        {"delay-reply=7:250", true, FaultKind::DelayReply, 7, 250},
        {"delay-reply=7:", false},
        {"disconnect=100", true, FaultKind::Disconnect, 100, 0},
        {"boot-echo=0", true, FaultKind::BootEcho, 0, 0},
        {"drop-reply", false},
        {"drop-reply=x", false},
        {"drop-reply=-1", false},
        {"unplug=3", false},
        {"stay-away=2", true, FaultKind::StayAway, 2, StayAwayForGood},
        {"stay-away=2:3000", true, FaultKind::StayAway, 2, 3000},
        {"stay-away=0", false},
        {"silent", true, FaultKind::Silent, 0, 0},
        {"silent=1", true, FaultKind::Silent, 1, 0},
        {"silent=", false},
        {"sync-test=3", true, FaultKind::SyncTest, 3, 0},
        {"sync-test=0", false},
        {"measure-fail=38", true, FaultKind::MeasureFail, 38, 0},
        {"measure-fail=0x7E", true, FaultKind::MeasureFail, 126, 0},
        {"measure-fail=256", false},
        {"measure-fail=0x", false},
    };
    for (const Case& c : cases) {
        Fault fault{};
        std::string error;
        // When the outcome is not the expected one, the fields below mean nothing, so the test
        // ends here and later rows are not tried.
        ASSERT_EQ(ParseFault(c.text, fault, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(fault.kind, c.kind) << c.text;
        EXPECT_EQ(fault.n, c.n) << c.text;
        EXPECT_EQ(fault.delayMs, c.delayMs) << c.text;
    }
}

// Takes args by value because argv needs writable characters. The strings live only until this
// returns, so whatever the parser keeps in options must be its own copy.
bool Parse(std::vector<std::string> args, SimOptions& options, std::string& error) {
    args.insert(args.begin(), "qelwritersim");
    std::vector<char*> argv;
    // The pointers are gathered only after the program name is inserted: the insertion moves the
    // strings and would leave earlier pointers dangling.
    for (std::string& a : args) argv.push_back(a.data());
    bool help = false;
    return ParseSimOptions(static_cast<int>(argv.size()), argv.data(), options, help, error);
}

TEST(ParseSimOptionsTest, FullCommandLine) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--socket",   "/tmp/w.sock", "--chip",       "qelo3K21", "--chip-file",
                       "in.bin",     "--save",      "out.bin",      "--otp",    "--read-protect",
                       "--firmware", "1.7",         "--boot",       "--paced",  "--fault",
                       "no-lag",     "--fault",     "drop-reply=3", "--osc",    "0x7F=900,38=240"},
                      options, error))
        << error;
    EXPECT_EQ(options.socketPath, "/tmp/w.sock");
    EXPECT_EQ(options.chip, "qelo3K21");
    EXPECT_EQ(options.chipFile, "in.bin");
    EXPECT_EQ(options.saveFile, "out.bin");
    EXPECT_TRUE(options.otp && options.readProtected && options.startInBoot && options.paced);
    EXPECT_EQ(options.firmwareMajor, 1);
    EXPECT_EQ(options.firmwareMinor, 7);
    EXPECT_EQ(options.faults.size(), 2u);
    // The command line gives 0x7F (127) before 38, yet 38 must come first here. The size is
    // asserted because the next lines index both points.
    ASSERT_EQ(options.oscillator.size(), 2u);  // in order of code
    EXPECT_EQ(options.oscillator[0].code, 38);
    EXPECT_EQ(options.oscillator[1].count, 900.0);
}

TEST(ParseSimOptionsTest, BadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Rows after the first two start with a complete --socket, so that the refusal comes from the
    // option under test. In the last row 0x26 is 2 * 16 + 6 = 38, the same code in another
    // notation, so duplicates are found by value and not by text.
    const Case cases[] = {
        {{}, "--socket PATH is required"},
        {{"--socket"}, "--socket needs a value"},
        {{"--socket", "s", "--chip", "Qelo99"}, "unknown chip model \"Qelo99\""},
        {{"--socket", "s", "--chip-file", "x"}, "--chip-file needs a --chip"},
        {{"--socket", "s", "--firmware", "1"}, "--firmware 1: expected MAJOR.MINOR"},
        {{"--socket", "s", "--firmware", "128.0"}, "--firmware 128.0"},
        {{"--socket", "s", "--fault", "wobble"}, "unknown fault \"wobble\""},
        {{"--socket", "s", "--speed"}, "unknown option \"--speed\""},
        {{"--socket", "s", "--osc", "38"}, "expected CODE=COUNT"},
        {{"--socket", "s", "--osc", "38=500,"}, "expected CODE=COUNT"},
        {{"--socket", "s", "--osc", "300=500"}, "expected CODE=COUNT"},
        {{"--socket", "s", "--osc", "38=3"}, "a count must be a number from 4 to 65535"},
        {{"--socket", "s", "--osc", "38=70000"}, "a count must be a number from 4 to 65535"},
        {{"--socket", "s", "--osc", "38=5e2x"}, "a count must be a number"},
        {{"--socket", "s", "--osc", "38=500,0x26=400"}, "code 38 given twice"},
    };
    for (const Case& c : cases) {
        SimOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.args, options, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace qelo::writersim

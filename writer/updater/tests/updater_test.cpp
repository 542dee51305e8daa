// The updater's command line, its version check and its question, run in-process against the
// simulated writer.
#include "writer/updater/tests/updater_fixture.h"

namespace qelo::updater::testing {
namespace {

using namespace qelo::writer;

const std::string Usage = "Usage: QelUpdate108 [Version/Update] [Nonwait] \n";

TEST_F(UpdaterTest, WordsChooseTheRunOrEndInUsage) {
    struct Case {
        std::vector<std::string> words;
        int code;
        std::string out;
    } cases[] = {
        // A version check, in any spelling of its first three letters; the third word is
        // never looked at.
        {{"VERSION", "nonwait"}, 0, Checking + OnBoard("V01.08") + "\n"},
        {{"Nonwait", "ver"}, 0, Checking + OnBoard("V01.08") + "\n"},
        {{"Versions", "NONwhatever", "rubbish"}, 0, Checking + OnBoard("V01.08") + "\n"},
        {{"version", "version"}, 0, Checking + OnBoard("V01.08") + KeyPrompt + "\n"},
        // Unknown words, too short ones included, and the both-words error turn the key wait on,
        // "nonwait" notwithstanding.
        {{"ve", "nonwait"}, -1, "Unknow parameter\n" + Usage + KeyPrompt + "\n"},
        {{"nonwait", "vex"}, -1, "Unknow parameter\n" + Usage + KeyPrompt + "\n"},
        {{"nonwait", ""}, -1, "Unknow parameter\n" + Usage + KeyPrompt + "\n"},
        {{"version", "update", "nonwait"},
         -1,
         "Error: Select both Version and update\n" + Usage + KeyPrompt + "\n"},
        {{"Update", "VER"},
         -1,
         "Error: Select both Version and update\n" + Usage + KeyPrompt + "\n"},
        {{"version", "nonwait", "x", "y"}, -1, Usage + KeyPrompt + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        Start();
        const RunResult r = Run(c.words);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(keysRead, c.out.find(KeyPrompt) != std::string::npos ? 1 : 0);
        if (c.code == -1) {
            EXPECT_TRUE(Record().writes.empty()) << "a usage error touches no writer";
        }
    }
}

TEST_F(UpdaterTest, PlatformDecidesTheReadMode) {
    for (int platform : {0, 3}) {
        Start();
        const RunResult r = Run({"version", "nonwait"}, {}, platform);
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(r.out, "Unknow OS ID is " + std::to_string(platform) + "\n\n");
        EXPECT_TRUE(Record().writes.empty());
    }
    // The Windows 95 family reads in sync mode from the start: no pipe probes are sent, only
    // the synchronization's closing report carries op 0.
    Start();
    EXPECT_EQ(Run({"version", "nonwait"}, {}, 1).code, 0);
    EXPECT_EQ(Count(OpStreamEnd), 1);
    Start();
    EXPECT_EQ(Run({"version", "nonwait"}, {}, 2).code, 0);
    EXPECT_GT(Count(OpStreamEnd), 0);
}

TEST_F(UpdaterTest, VersionCheckExitCodes) {
    struct Case {
        uint8_t major, minor;
        int code;
        const char* shown;
    } cases[] = {
        {1, 8, 0, "V01.08"},  {1, 7, -7, "V01.07"},  {0, 99, -7, "V00.63"},   {1, 9, -8, "V01.09"},
        {2, 0, -8, "V02.00"}, {1, 16, -8, "V01.10"}, {1, 0xAB, -8, "V01.ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        options.firmwareMajor = c.major;
        options.firmwareMinor = c.minor;
        Start();
        const RunResult r = Run({"version", "nonwait"});
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, Checking + OnBoard(c.shown) + "\n");
        // A version check writes nothing and leaves the writer under its firmware.
        EXPECT_EQ(Count(OpBootWrite) + Count(OpBootErase), 0);
        EXPECT_FALSE(device->InBootLoader());
    }
}

// The device's way through a version check: enter the boot loader, ask, leave, ask again, each
// restart as command, 1500 ms, close, 1500 ms, open.
TEST_F(UpdaterTest, VersionCheckGoesThroughTheBootLoader) {
    Start();
    ASSERT_EQ(Run({"version", "nonwait"}).code, 0);
    std::vector<uint8_t> commands;
    for (const auto& s : Record().steps) {
        const uint8_t op = s.request[PayloadOp];
        if (op == OpEnterBoot || op == OpLeaveBoot) {
            EXPECT_EQ(s.waitMs, 500);
            EXPECT_EQ(s.pauseMs, 3000) << "1500 ms before and 1500 ms after the close";
        }
        if (op != OpStreamEnd && op != OpSyncTest) commands.push_back(op);
    }
    EXPECT_EQ(commands, (std::vector<uint8_t>{OpEnterBoot, OpGetVersion, OpGetVersion, OpLeaveBoot,
                                              OpGetVersion, OpGetVersion}));
    EXPECT_EQ(faulty->searches, 3);

    // A writer found in its boot loader comes back under its firmware.
    options.startInBoot = true;
    Start();
    const RunResult r = Run({"version", "nonwait"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Checking + OnBoard("V01.08") + "\n");
}

TEST_F(UpdaterTest, ConnectionFailures) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::set<int> hidden;  // searches that find no writer
        int awayFrom;
        int code;
        std::string out;
    } cases[] = {
        {"no writer", {"version", "nonwait"}, {}, 1, -4, "[  ] QeloWriter   connect Fail.\n\n"},
        {"found on the second try, in sync mode",
         {"version", "nonwait"},
         {1},
         0,
         0,
         Checking + OnBoard("V01.08") + "\n"},
        {"away after entering the boot loader",
         {"version", "nonwait"},
         {},
         2,
         -4,
         Checking + "[  ] QeloWriter boot mode connect   Fail.\n\n"},
        {"away after entering the boot loader to update",
         {"update", "nonwait"},
         {},
         4,
         -4,
         Checking + OnBoard("V01.08") + "\n     Updating[" + std::string(48, ' ') + "]\r" +
             "[  ] QeloWriter boot mode connect   Fail.\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        faulty->hiddenSearches = c.hidden;
        faulty->awayFrom = c.awayFrom;
        const RunResult r = Run(c.words);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
    }
}

// A boot loader that does not answer the version request.
TEST_F(UpdaterTest, SilentBootLoaderIsAConnectionError) {
    Start();
    Record().alterReply = [this](uint8_t* report) {
        if (device->InBootLoader() && report[1 + PayloadOp] == OpGetVersion) report[1] = 0;
    };
    const RunResult r = Run({"version", "nonwait"});
    EXPECT_EQ(r.code, -4);
    EXPECT_EQ(r.out, Checking + "[  ] QeloWriter boot code check     Fail.\n\n");
}

// A writer that is found but never answers ends the run with the synchronization's failure
// within half a minute, the retry in sync mode included.
TEST_F(UpdaterTest, WriterThatNeverAnswersEndsWithinHalfAMinute) {
    Start();
    faulty->silent = true;
    const RunResult r = Run({"version", "nonwait"});
    EXPECT_EQ(r.code, -5);
    EXPECT_EQ(r.out, "[  ] QeloWriter operation Fail.\n\n");
    EXPECT_LT(elapsedMs, 30000);
    EXPECT_EQ(faulty->searches, 2) << "the second try opens in sync mode";
}

TEST_F(UpdaterTest, FailedSynchronizationIsRetriedInSyncModeOnce) {
    options.faults.push_back({writersim::FaultKind::SyncEcho, 3});
    Start();
    const RunResult r = Run({"version", "nonwait"});
    EXPECT_EQ(r.code, -5);
    EXPECT_EQ(r.out, "[  ] QeloWriter operation Fail.\n\n");
    EXPECT_EQ(faulty->searches, 2);
    EXPECT_EQ(Count(OpSyncTest), 2 * 6);
}

// A writer that does not come back under its firmware after leaving the boot loader has no
// version to report: a check says so, an interactive run asks, and only "update" goes on alone.
TEST_F(UpdaterTest, WriterLostAfterLeavingTheBootLoader) {
    Start();
    faulty->hiddenSearches = {3};
    RunResult r = Run({"version", "nonwait"});
    EXPECT_EQ(r.code, -6);
    EXPECT_EQ(r.out, Checking + "[  ] Cannot detect current version.\n\n");
    EXPECT_EQ(Count(OpBootErase), 0);

    Start();
    faulty->hiddenSearches = {3};
    r = Run({"nonwait"}, {'n'});
    EXPECT_EQ(r.code, -5);
    EXPECT_EQ(r.out, Checking + "[  ] Cannot detect current version.\n" + Question +
                         "\n     User Abort!!\n\n");
    EXPECT_EQ(Count(OpBootErase), 0);

    // On a Yes, and with "update", the update goes on; here the writer was away when the boot
    // loader was to be entered, so its firmware refuses every record.
    const std::string failedUpdate = Updating + "     Firmware download fail.\n\n";
    Start();
    faulty->hiddenSearches = {3};
    r = Run({"nonwait"}, {'y'});
    EXPECT_EQ(r.code, -9);
    EXPECT_EQ(r.out, Checking + "[  ] Cannot detect current version.\n" + Question + failedUpdate);
    EXPECT_EQ(Count(OpBootWrite), 1536);

    Start();
    faulty->hiddenSearches = {3};
    r = Run({"update", "nonwait"});
    EXPECT_EQ(r.code, -9);
    EXPECT_EQ(r.out, Checking + failedUpdate);
    EXPECT_EQ(Count(OpBootWrite), 1536);
}

// A writer back under its firmware that does not answer the version request: a check reports
// an unknown version, an interactive run still asks, and a Yes updates.
TEST_F(UpdaterTest, VersionUnreadableUnderTheFirmware) {
    const std::string unknown = Checking + "[  ] Cannot detect current version.\n";
    const struct {
        std::vector<std::string> words;
        std::deque<int> keys;
        int code;
        std::string out;
    } cases[] = {
        {{"version", "nonwait"}, {}, -6, unknown + "\n"},
        {{"nonwait"}, {'n'}, -5, unknown + Question + "\n     User Abort!!\n\n"},
        {{"nonwait"}, {'y'}, 0, unknown + Question + Updating + "     Firmware download succ.\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        Start();
        Record().alterReply = [this](uint8_t* report) {
            if (!device->InBootLoader() && report[1 + PayloadOp] == OpGetVersion) report[1] = 0;
        };
        const RunResult r = Run(c.words, c.keys);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(faulty->searches, c.code == 0 ? 4 : 3) << "the writer came back each time";
    }
}

TEST_F(UpdaterTest, QuestionAnswers) {
    struct Case {
        const char* name;
        std::deque<int> keys;
        bool updates;
    } cases[] = {
        {"y", {'y'}, true},       {"Y", {'Y'}, true},           {"n", {'n'}, false},
        {"Enter", {'\r'}, false}, {"function key", {0}, false}, {"no terminal", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked also when the writer already carries this version.
        Start();
        const RunResult r = Run({"nonwait"}, c.keys);
        const std::string asked = Checking + OnBoard("V01.08") + Question;
        if (c.updates) {
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.out, asked + Updating + "     Firmware download succ.\n\n");
        } else {
            EXPECT_EQ(r.code, -5);
            EXPECT_EQ(r.out, asked + "\n     User Abort!!\n\n");
            EXPECT_EQ(Count(OpBootErase), 0);
        }
        EXPECT_EQ(keysRead, 1);
        EXPECT_EQ(r.err.empty(), !c.keys.empty()) << r.err;
    }
}

// Without "nonwait" every way out waits for a key; with no terminal it does not wait.
TEST_F(UpdaterTest, KeyWaitAtTheEnd) {
    Start();
    RunResult r = Run({"version"}, {'x'});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, Checking + OnBoard("V01.08") + KeyPrompt + "\n");
    EXPECT_EQ(keysRead, 1);

    r = Run({}, {'n', 'x'});
    EXPECT_EQ(r.code, -5);
    EXPECT_EQ(r.out,
              Checking + OnBoard("V01.08") + Question + "\n     User Abort!!\n" + KeyPrompt + "\n");
    EXPECT_EQ(keysRead, 2);

    // No terminal: the question is declined and the end does not wait.
    r = Run({});
    EXPECT_EQ(r.code, -5);
    EXPECT_EQ(keysRead, 2);
}

}  // namespace
}  // namespace qelo::updater::testing

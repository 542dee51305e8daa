// The console key read from a real pseudo-terminal standing in for the user's console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/console_key.h"

namespace qelo::platform {
namespace {

// Puts a pseudo-terminal's slave side on standard input for the test's duration.
class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        savedStdin_ = dup(STDIN_FILENO);
        dup2(slave_, STDIN_FILENO);
    }
    void TearDown() override {
        dup2(savedStdin_, STDIN_FILENO);
        close(savedStdin_);
        close(slave_);
        close(master_);
    }
    // Types keys once the reader has put the terminal into raw mode, as a user would type at
    // the prompt; typed earlier, a line-mode terminal would hold them back until Enter.
    // However long the reader takes to get there: the typist waits for the raw mode itself, or
    // for the reader to give up without it.
    std::optional<int> TypeAndRead(const std::string& keys) {
        std::atomic<bool> readerDone{false};
        std::thread typist([&] {
            for (;;) {
                termios t{};
                tcgetattr(master_, &t);
                if (!(t.c_lflag & ICANON)) break;
                if (readerDone) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            [[maybe_unused]] auto n = write(master_, keys.data(), keys.size());
        });
        const auto key = ReadConsoleKey(false);
        readerDone = true;
        typist.join();
        return key;
    }
    int master_ = -1, slave_ = -1, savedStdin_ = -1;
};

TEST_F(Console, KeysAsThePromptSeesThem) {
    const struct {
        std::string typed;
        int key;
    } cases[] = {
        {"y", 'y'},    {"N", 'N'}, {"\x1bOP", 0},  // F1
        {"\x1b[A", 0},                             // arrow up
        {"\x03", 3},                               // Ctrl-C is a key, not a kill
        {"\r", '\r'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeAndRead(c.typed), std::optional<int>(c.key)) << c.key;
    }
}

TEST_F(Console, TerminalModeIsRestored) {
    termios before{}, after{};
    tcgetattr(STDIN_FILENO, &before);
    TypeAndRead("y");
    tcgetattr(STDIN_FILENO, &after);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
}

TEST(ConsoleKey, NoTerminalMeansNoKeyAtOnce) {
    const int saved = dup(STDIN_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    EXPECT_EQ(ReadConsoleKey(true), std::nullopt);
    dup2(saved, STDIN_FILENO);
    close(null);
    close(saved);
}

}  // namespace
}  // namespace qelo::platform

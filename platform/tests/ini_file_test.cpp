/*
 * Checks what IniFile returns for strings, integers and truth values by writing small INI texts
 * and reading them back, defaults included. The fixture supplies a path in a temporary folder but
 * makes no file there, so a read before the first Write meets a missing file. The last test reads
 * paths that are not regular files.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "platform/testsupport/temp_dir.h"

namespace qelo::platform {
namespace {

class IniFileTest : public ::testing::Test {
  protected:
    // The stream is a temporary: it is flushed and closed when the statement ends, so the next
    // read sees the whole text. Opening it truncates, so nothing of an earlier text remains.
    void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    support::TempDir dir_;
    // Built from dir_, which must therefore stay declared before it.
    std::string path_ = dir_ / "ini_test.ini";
};

TEST_F(IniFileTest, ReadsWithProfileSemantics) {
    Write(
        "\xEF\xBB\xBF; comment line\r\n"
        "[System]\r\n"
        "  Language = English.lng  \r\n"
        "language=second wins never\r\n"
        "Quoted=\"a b\"\r\n"
        "Inline=x ; not a comment\r\n"
        "   ;Commented=1\n"
        "[ y1 ]\n"
        "Symbol=Q10\n"
        "[System]\n"
        "Later=1\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("system", "LANGUAGE", "-"), "English.lng");
    EXPECT_EQ(ini.ReadString("System", "Quoted", "-"), "a b");
    EXPECT_EQ(ini.ReadString("System", "Inline", "-"), "x ; not a comment");
    EXPECT_EQ(ini.ReadString("System", "Commented", "-"), "-");
    EXPECT_EQ(ini.ReadString("Y1", "Symbol", "-"), "Q10");
    // The later [System] section is not merged into the first, so its key gives the default.
    EXPECT_EQ(ini.ReadString("System", "Later", "-"), "-");
    EXPECT_EQ(ini.ReadString("Z1", "Symbol", "none"), "none");
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("S", "K", "default"), "default");
    Write("[S]\nK=one\n");
    EXPECT_EQ(ini.ReadString("S", "K", "default"), "one");
    Write("[S]\nK=two\n");
    EXPECT_EQ(ini.ReadString("S", "K", "default"), "two");
}

TEST_F(IniFileTest, IntegersAndTruthValues) {
    struct Case {
        // Decimal, 0x and $ forms count only when the whole text is a number: 0x1F is 1*16+15 =
        // 31, while 12abc gives the default 77. 0xFFFFFFFF wraps to -1, but 99999999999 does not
        // fit and gives 77.
        const char* text;
        int expected;
    } cases[] = {
        {"12", 12},   {"-4", -4},          {"0x1F", 31},       {"$10", 16},
        {"0X10", 16}, {"12abc", 77},       {"", 77},           {"0x", 77},
        {"1.5", 77},  {"99999999999", 77}, {"0xFFFFFFFF", -1}, {" 7 ", 7},
    };
    for (const auto& c : cases) {
        Write(std::string("[S]\nN=") + c.text + "\n");
        EXPECT_EQ(IniFile(path_).ReadInteger("S", "N", 77), c.expected) << c.text;
    }
    Write("[S]\nOff=0\nOn=5\nBad=yes\n");
    IniFile ini(path_);
    EXPECT_FALSE(ini.ReadBool("S", "Off", true));
    EXPECT_TRUE(ini.ReadBool("S", "On", false));
    // "yes" is no number, so the default decides.
    EXPECT_TRUE(ini.ReadBool("S", "Bad", true));
    EXPECT_FALSE(ini.ReadBool("S", "Missing", false));
}

// A mode INI that is a FIFO or a folder reads as a missing file, at once: opening a FIFO for
// reading would wait for a writer that never comes.
TEST_F(IniFileTest, FifoAndFolderReadAsMissingWithoutBlocking) {
    const std::string fifo = path_ + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Read on another thread, so that a blocked open fails the test after ten seconds instead of
    // hanging it.
    auto read = std::async(std::launch::async,
                           [&] { return IniFile(fifo).ReadString("S", "K", "default"); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a FIFO as an INI file blocks";
        // Let the blocked reader see an end, so that the test can finish.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(read.get(), "default");
    ::unlink(fifo.c_str());

    EXPECT_EQ(IniFile(dir_.path()).ReadInteger("S", "K", 5), 5);
}

}  // namespace
}  // namespace qelo::platform

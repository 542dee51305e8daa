// The calls through which libsndfile reads a wave file, held to lseek's terms.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "pakvox/testsupport/programs.h"
#include "pakvox/testsupport/wave_fixture.h"
#include "pakvox/wave/wave_source.h"

namespace pakvox {
namespace {

namespace support = qelo::support;

// A seek that would land before the start, or that names no origin, fails and keeps the position,
// and the next read goes on from there. Before, the position became negative and the read took
// the descriptor's own offset (the start) instead.
TEST(WaveSource, SeekBeforeTheStartFailsAndKeepsThePosition) {
    support::TempDir dir;
    const std::string ten = "0123456789";
    support::WriteBytes(dir / "ten.wav", ten);
    auto file = qelo::platform::RegularFile::Open(dir / "ten.wav", O_RDONLY);
    ASSERT_TRUE(file.ok()) << file.error();
    WaveSource source(std::move(file));
    const struct {
        sf_count_t offset;
        int whence;
        sf_count_t result;  // -1: refused
    } cases[] = {
        {-1, SEEK_SET, -1}, {-5, SEEK_CUR, -1}, {-11, SEEK_END, -1},
        {0, 42, -1},        {-4, SEEK_CUR, 0},  {-10, SEEK_END, 0},
        {-3, SEEK_END, 7},  {2, SEEK_CUR, 6},   {20, SEEK_SET, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " from " +
                     (c.whence == SEEK_SET   ? "the start"
                      : c.whence == SEEK_CUR ? "the position"
                      : c.whence == SEEK_END ? "the end"
                                             : "nowhere"));
        ASSERT_EQ(WaveSource::Seek(4, SEEK_SET, &source), 4);
        EXPECT_EQ(WaveSource::Seek(c.offset, c.whence, &source), c.result);
        const sf_count_t at = c.result < 0 ? 4 : c.result;
        EXPECT_EQ(WaveSource::Tell(&source), at);
        char two[2] = {};
        const std::string expected = ten.substr(std::min<size_t>(static_cast<size_t>(at), 10), 2);
        ASSERT_EQ(WaveSource::Read(two, 2, &source), static_cast<sf_count_t>(expected.size()));
        EXPECT_EQ(std::string(two, expected.size()), expected);
        EXPECT_EQ(source.readError, 0);
    }
}

}  // namespace
}  // namespace pakvox

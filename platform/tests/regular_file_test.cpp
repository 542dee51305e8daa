#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace qelo::platform {
namespace {

class RegularFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/regular_file_testXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

// Outputs: a node that is no regular file is refused at once and left as it was; a new or
// existing regular file is created or emptied.
TEST_F(RegularFileTest, OutputsRefuseWhatIsNoRegularFile) {
    const int out = O_WRONLY | O_CREAT | O_TRUNC;
    const std::string fifo = dir_ + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RegularFile f = RegularFile::Open(fifo, out);
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.error(), "is a FIFO, not a regular file");
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    RegularFile d = RegularFile::Open(dir_, out);
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.error(), "is a directory");

    const std::string file = dir_ + "/out.bin";
    { std::ofstream(file) << "old content"; }
    RegularFile r = RegularFile::Open(file, out, 0600);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);

    RegularFile created = RegularFile::Open(dir_ + "/new.bin", out, 0600);
    ASSERT_TRUE(created.ok()) << created.error();
    ASSERT_EQ(::stat((dir_ + "/new.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace qelo::platform

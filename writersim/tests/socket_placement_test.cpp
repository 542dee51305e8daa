// Putting the listening socket into its folder, in this process.
#include "writersim/server/socket_placement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/testsupport/temp_dir.h"
#include "platform/unique_fd.h"
#include "writersim/tests/folder_watch.h"

namespace qelo::writersim {
namespace {

// Another user of a shared folder who makes first every name that can be told from the process
// id makes the socket no less staged: it is bound under a name of its own and linked into place
// once it listens, never bound at its path where a client would meet it refusing. Before, the
// socket was bound in place in such a folder.
TEST(SocketPlacementTest, NamesToldFromTheProcessIdStopNoStaging) {
    support::TempDir dir;
    FolderWatch watch(dir.path());
    if (!watch.error().empty()) GTEST_SKIP() << "no watch on a folder here: " << watch.error();
    std::set<std::string> taken;
    for (int count = 0; count < 100; ++count) {
        const std::string name =
            ".qelwritersim" + std::to_string(getpid()) + "-" + std::to_string(count);
        ASSERT_TRUE(platform::UniqueFd(
            open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)));
        taken.insert(name);
    }
    watch.Made();

    PlacedSocket placed;
    std::string error;
    ASSERT_TRUE(PlaceListeningSocket(dir / "w.sock", placed, error)) << error;
    const std::vector<std::string> made = watch.Made();
    ASSERT_EQ(made.size(), 2u) << "the socket was not staged";
    EXPECT_EQ(taken.count(made[0]), 0u);
    EXPECT_EQ(made[1], "w.sock");
    // The staging name is gone again; what the other user made stays.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename());
    taken.insert("w.sock");
    EXPECT_EQ(names, taken);
}

}  // namespace
}  // namespace qelo::writersim

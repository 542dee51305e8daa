// The nodes that tests of every layer put where a program expects a regular file.
#include "platform/testsupport/special_nodes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace qelo::support {
namespace {

// Each kind is made as what it claims to be, replaces what stood there, and goes again, a
// device node bound in a namespace of the test's own included (its folder can then be removed).
TEST(SpecialNodesTest, EachKindIsMadeAndRemoved) {
    QELO_WHERE_DEVICE_NODES_CAN_BE_MADE();
    std::string folder = (std::filesystem::temp_directory_path() / "qelo-special-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/node";
    {
        SpecialNodes nodes;
        for (const NodeKind& kind : kNodeKinds) {
            SCOPED_TRACE(kind.name);
            ASSERT_TRUE(nodes.Make(path, kind)) << std::strerror(errno);
            EXPECT_TRUE(IsNode(path, kind));
            for (const NodeKind& other : kNodeKinds) {
                if (other.type != kind.type) {
                    EXPECT_FALSE(IsNode(path, other)) << other.name;
                }
            }
        }
        nodes.Remove(path);
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_TRUE(nodes.Make(path, kDevice));
    }
    // Its end removed the last one.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::remove(folder));
}

}  // namespace
}  // namespace qelo::support

// Test support for every layer: the kinds of file that programs must refuse where they expect a
// regular file (a named pipe, a folder, a device node), made the same way for every test.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace qelo::support {

struct NodeKind {
    const char* name;  // "named pipe", "folder", "device node"
    mode_t type;       // S_IFIFO, S_IFDIR, S_IFCHR
    const char* why;   // the refusal's reason, as the programs print it
};

extern const NodeKind kPipe;
extern const NodeKind kFolder;
extern const NodeKind kDevice;
extern const std::vector<NodeKind> kNodeKinds;  // all three

// Makes nodes and removes them again (at the latest when it ends, before the folders that hold
// them go). A device node is the system's full device (every write fails for want of space):
// made with mknod, or, in a user and mount namespace of the test's own (where mknod is not
// allowed), that device bound over an empty file.
class SpecialNodes {
  public:
    SpecialNodes() = default;
    ~SpecialNodes();
    SpecialNodes(const SpecialNodes&) = delete;
    SpecialNodes& operator=(const SpecialNodes&) = delete;

    // Replaces whatever is at path with a node of that kind; false with errno set when it
    // cannot be made.
    bool Make(const std::string& path, const NodeKind& kind);
    // Removes whatever is at path, a bound device included.
    void Remove(const std::string& path);

  private:
    bool MakeNode(const std::string& path, const NodeKind& kind);
    std::vector<std::string> made_;
    std::vector<std::string> bound_;  // devices bound over a file: unmounted before removal
};

// Whether the node at path is of that kind (links are not followed).
bool IsNode(const std::string& path, const NodeKind& kind);

// Where a test can make device nodes: here, in this process; in a user and mount namespace of
// its own (`unshare -r -m`), where the test ran once more and this is its outcome; or nowhere.
struct DeviceNodePlace {
    enum Where { Here, RanElsewhere, Nowhere } where = Nowhere;
    bool passed = false;   // with RanElsewhere
    bool skipped = false;  // with RanElsewhere: it skipped there too
    std::string output;    // with RanElsewhere: what the test printed there
    std::string why;       // with Nowhere: why neither works
};
DeviceNodePlace FindDeviceNodePlace();

}  // namespace qelo::support

// At the start of a test that makes device nodes: goes on where this process can make them;
// otherwise the test runs again in a namespace of its own and its outcome there is this one's,
// or, where neither works, the test is skipped with the reason.
#define QELO_WHERE_DEVICE_NODES_CAN_BE_MADE()                                                   \
    do {                                                                                        \
        const ::qelo::support::DeviceNodePlace place_ = ::qelo::support::FindDeviceNodePlace(); \
        if (place_.where == ::qelo::support::DeviceNodePlace::Here) break;                      \
        if (place_.where == ::qelo::support::DeviceNodePlace::Nowhere)                          \
            GTEST_SKIP() << "no device node can be made here: " << place_.why;                  \
        if (!place_.passed) FAIL() << "in a namespace of its own:\n" << place_.output;          \
        if (place_.skipped) GTEST_SKIP() << "in a namespace of its own:\n" << place_.output;    \
        return;                                                                                 \
    } while (0)

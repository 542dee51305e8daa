// A kernel setting of /proc/sys changed for the time of a test, such as the link protections of a
// stock kernel on a machine that has them off.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/unique_fd.h"

namespace qelo::test {

class KernelSetting {
  public:
    // Sets /proc/sys/<name> (as "fs/protected_regular") to value; ok() is false where that cannot
    // be done (not root, a read-only /proc/sys). The setting's file stays locked until the old
    // value is back, so that tests which change it one after another each put back the value that
    // was there before all of them.
    KernelSetting(const std::string& name, const std::string& value)
        : name_(name), fd_(::open(("/proc/sys/" + name).c_str(), O_RDWR | O_CLOEXEC)) {
        char old[32] = {};
        if (!fd_ || ::flock(fd_.get(), LOCK_EX) != 0) return;
        const ssize_t n = ::pread(fd_.get(), old, sizeof old - 1, 0);
        if (n <= 0) return;
        old_.assign(old, static_cast<size_t>(n));
        set_ = ::pwrite(fd_.get(), value.data(), value.size(), 0) ==
               static_cast<ssize_t>(value.size());
    }
    ~KernelSetting() {
        if (set_ && ::pwrite(fd_.get(), old_.data(), old_.size(), 0) < 0)
            ADD_FAILURE() << "cannot put back /proc/sys/" << name_ << " = " << old_;
    }
    KernelSetting(const KernelSetting&) = delete;
    KernelSetting& operator=(const KernelSetting&) = delete;

    bool ok() const { return set_; }

  private:
    std::string name_;
    platform::UniqueFd fd_;
    std::string old_;
    bool set_ = false;
};

}  // namespace qelo::test

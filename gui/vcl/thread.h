// A worker thread in the class library's manner, set to free itself on termination: Execute runs
// on a thread of its own from the start, and the object is deleted when Execute returns.
#pragma once

#include <memory>

namespace vcl {

class TThread {
  public:
    virtual ~TThread() = default;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a made thread at once; it is deleted when Execute returns.
    static void Start(std::unique_ptr<TThread> thread);

  protected:
    TThread() = default;
    virtual void Execute() = 0;
};

}  // namespace vcl

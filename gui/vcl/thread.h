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

    // Starts a made thread at once. The returned pointer only observes it and dangles once
    // Execute has returned.
    template <class T>
    static T* Start(std::unique_ptr<T> thread) {
        T* observer = thread.get();
        Launch(std::unique_ptr<TThread>(std::move(thread)));
        return observer;
    }

  protected:
    TThread() = default;
    virtual void Execute() = 0;

  private:
    static void Launch(std::unique_ptr<TThread> thread);
};

}  // namespace vcl

/*
 * Hands the worker to a detached thread, whose closure owns and frees it.
 */
#include "gui/vcl/thread.h"

#include <thread>

namespace vcl {

void TThread::Start(std::unique_ptr<TThread> thread) {
    std::thread([t = std::move(thread)] { t->Execute(); }).detach();
}

}  // namespace vcl

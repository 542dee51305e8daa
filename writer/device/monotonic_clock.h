// The real clock of the hidraw and socket back ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace qelo::writer {

inline int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline void SleepMilliseconds(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace qelo::writer

// Timing shared by the benchmark programs.
#pragma once

#include <chrono>

namespace bench {

// Nanoseconds per frame of `frames` runs of work().
template <typename Work>
double NsPerFrame(Work& work, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        work();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count() / frames;
}

} // namespace bench

// The 10-bit reduction of a 1920x1080 frame (Y 1920x1080, U and V 960x540)
// against memcpy of the same input bytes. Prints the best time per frame of
// several rounds and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "BenchTiming.h"
#include "P10Reduce.h"

namespace {

struct PlaneSize {
    int width;
    int height;
};

const PlaneSize kPlanes[3] = {{1920, 1080}, {960, 540}, {960, 540}};
// Rounds alternate between the contenders so that a slower stretch of the
// machine does not fall on one of them only.
constexpr int kRounds = 15;
constexpr int kFramesPerRound = 30;

struct Frame {
    std::vector<std::uint8_t> words[3]; // 10-bit samples, little-endian
    std::vector<std::uint8_t> bytes[3]; // the 8-bit result
    std::vector<std::uint8_t> copies[3]; // memcpy target, as large as the input
};

} // namespace

int main() {
    Frame frame;
    std::mt19937 random(7);
    for (int p = 0; p < 3; ++p) {
        const std::size_t samples = static_cast<std::size_t>(kPlanes[p].width) * kPlanes[p].height;
        frame.words[p].resize(2 * samples);
        for (std::size_t i = 0; i < samples; ++i) {
            const unsigned w = random() & 0x3FF;
            frame.words[p][2 * i] = static_cast<std::uint8_t>(w);
            frame.words[p][2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
        }
        frame.bytes[p].resize(samples);
        frame.copies[p].resize(2 * samples);
    }

    // Check once that the timed kernel computes the right thing.
    for (int p = 0; p < 3; ++p) {
        std::vector<std::uint8_t> reference(frame.bytes[p].size());
        Framix::ReduceP10Plane(frame.words[p].data(), 2 * kPlanes[p].width, kPlanes[p].width,
                               kPlanes[p].height, frame.bytes[p].data());
        Framix::ReduceP10PlaneScalar(frame.words[p].data(), 2 * kPlanes[p].width,
                                     kPlanes[p].width, kPlanes[p].height, reference.data());
        if (frame.bytes[p] != reference) {
            std::printf("p10_reduce: plane %d differs from the scalar loop\n", p);
            return 1;
        }
    }

    auto reduce = [&] {
        for (int p = 0; p < 3; ++p)
            Framix::ReduceP10Plane(frame.words[p].data(), 2 * kPlanes[p].width, kPlanes[p].width,
                                   kPlanes[p].height, frame.bytes[p].data());
    };
    auto copy = [&] {
        for (int p = 0; p < 3; ++p)
            std::memcpy(frame.copies[p].data(), frame.words[p].data(), frame.words[p].size());
    };
    auto scalar = [&] {
        for (int p = 0; p < 3; ++p)
            Framix::ReduceP10PlaneScalar(frame.words[p].data(), 2 * kPlanes[p].width,
                                         kPlanes[p].width, kPlanes[p].height,
                                         frame.bytes[p].data());
    };
    reduce(); // warm caches and pages
    copy();
    scalar();
    double reduceNs = 1e300, memcpyNs = 1e300, scalarNs = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        reduceNs = std::min(reduceNs, bench::NsPerFrame(reduce, kFramesPerRound));
        memcpyNs = std::min(memcpyNs, bench::NsPerFrame(copy, kFramesPerRound));
        scalarNs = std::min(scalarNs, bench::NsPerFrame(scalar, kFramesPerRound));
    }
    // Uses the copies, so the timed memcpy cannot be left out.
    if (frame.copies[2] != frame.words[2]) {
        std::printf("p10_reduce: memcpy gave different bytes\n");
        return 1;
    }

    std::printf("p10_reduce 1920x1080 (best of %d x %d frames)\n", kRounds, kFramesPerRound);
    std::printf("  ReduceP10Plane        %10.0f ns/frame\n", reduceNs);
    std::printf("  ReduceP10PlaneScalar  %10.0f ns/frame\n", scalarNs);
    std::printf("  memcpy of the input   %10.0f ns/frame\n", memcpyNs);
    std::printf("  ratio ReduceP10Plane / memcpy = %.3f (goal <= 1.5)\n", reduceNs / memcpyNs);
    return 0;
}

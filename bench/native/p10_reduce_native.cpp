// The 10-bit reduction of a 1920x1080 frame (Y 1920x1080, U and V 960x540),
// built with the host compiler, against libyuv's Convert16To8Plane and memcpy
// of the same input bytes. Ends with the ratios of the best repetitions.
#include <benchmark/benchmark.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "P10Reduce.h"

namespace {

struct PlaneSize {
    int width;
    int height;
};

// The functions below use the same p for this table and for Frame's arrays, so the order Y, U, V
// must match in both. One frame is 1920 * 1080 + 2 * 960 * 540 = 3110400 samples.
const PlaneSize kPlanes[3] = {{1920, 1080}, {960, 540}, {960, 540}};

// libyuv's scale for 10-bit input: (word * 16384) >> 16 is word >> 2.
constexpr int kScale10Bit = 16384;

// The buffers the contenders share. The seed is fixed, so each run works on the same words. The
// constructor sizes everything and resize writes zeros, so no allocation or first touch of a page
// falls into a timed loop.
struct Frame {
    std::vector<std::uint16_t> words[3];
    std::vector<std::uint8_t> bytes[3];
    std::vector<std::uint16_t> copies[3];

    Frame() {
        std::mt19937 random(7);
        for (int p = 0; p < 3; ++p) {
            const std::size_t samples =
                static_cast<std::size_t>(kPlanes[p].width) * kPlanes[p].height;
            words[p].resize(samples);
            // In range: libyuv clamps words above 10 bits, this kernel does not.
            for (auto& w : words[p])
                w = static_cast<std::uint16_t>(random() & 0x3FF);
            bytes[p].resize(samples);
            copies[p].resize(samples);
        }
    }

    // The two kernels count rows differently: ReduceP10Plane takes bytes, hence this view and a
    // stride of 2 * width (3840 for Y), while libyuv takes words and a stride in samples (1920).
    const std::uint8_t* source(int p) const {
        return reinterpret_cast<const std::uint8_t*>(words[p].data());
    }
    // Two bytes for each sample, 6220800 a frame. Bench reports throughput on this figure for each
    // contender, so the rates compare directly.
    std::size_t inputBytes() const {
        return 2 * (words[0].size() + words[1].size() + words[2].size());
    }
};

// Built on the first call, which main makes through SameAsLibyuv before a benchmark starts, so
// filling the planes is not timed.
Frame& TheFrame() {
    static Frame frame;
    return frame;
}

void ReduceFrame(Frame& f) {
    for (int p = 0; p < 3; ++p)
        Framix::ReduceP10Plane(f.source(p), 2 * kPlanes[p].width, kPlanes[p].width,
                               kPlanes[p].height, f.bytes[p].data());
}

void LibyuvFrame(Frame& f) {
    for (int p = 0; p < 3; ++p)
        libyuv::Convert16To8Plane(f.words[p].data(), kPlanes[p].width, f.bytes[p].data(),
                                  kPlanes[p].width, kScale10Bit, kPlanes[p].width,
                                  kPlanes[p].height);
}

void MemcpyFrame(Frame& f) {
    for (int p = 0; p < 3; ++p)
        std::memcpy(f.copies[p].data(), f.words[p].data(), 2 * f.words[p].size());
}

// Both outputs are marked as used, whichever one Work writes, and ClobberMemory makes the compiler
// assume that memory is read, so the stores cannot be dropped.
template <void (*Work)(Frame&)>
void Bench(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        Work(f);
        benchmark::DoNotOptimize(f.bytes[0].data());
        benchmark::DoNotOptimize(f.copies[0].data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.inputBytes()));
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The statistic's name "min" is the string RatioReporter looks for, so the two must be changed
// together.
#define FRAMIX_FRAME_BENCH(name, work)                                                    \
    BENCHMARK_TEMPLATE(Bench, work)                                                       \
        ->Name(name)                                                                      \
        ->Unit(benchmark::kMicrosecond)                                                   \
        ->Repetitions(10)                                                                  \
        ->ComputeStatistics("min", Min)                                                   \
        ->ReportAggregatesOnly(true)

FRAMIX_FRAME_BENCH("ReduceP10Plane/1920x1080", ReduceFrame);
FRAMIX_FRAME_BENCH("libyuv::Convert16To8Plane/1920x1080", LibyuvFrame);
FRAMIX_FRAME_BENCH("memcpy/1920x1080", MemcpyFrame);

// Keeps the best repetition of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output usually goes to a log.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    // Picks the "min" aggregates and then passes on all runs, so the console table stays complete.
    // The benchmarks share one time unit, microseconds, so the stored values can be divided as
    // they are.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                best[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

// Works into buffers of its own. A differing plane does not end the loop, so the output names each
// plane that fails.
bool SameAsLibyuv() {
    Frame& f = TheFrame();
    bool same = true;
    for (int p = 0; p < 3; ++p) {
        std::vector<std::uint8_t> ours(f.bytes[p].size()), theirs(f.bytes[p].size());
        Framix::ReduceP10Plane(f.source(p), 2 * kPlanes[p].width, kPlanes[p].width,
                               kPlanes[p].height, ours.data());
        libyuv::Convert16To8Plane(f.words[p].data(), kPlanes[p].width, theirs.data(),
                                  kPlanes[p].width, kScale10Bit, kPlanes[p].width,
                                  kPlanes[p].height);
        if (ours != theirs) {
            std::printf("plane %d: ReduceP10Plane differs from libyuv\n", p);
            same = false;
        }
    }
    return same;
}

} // namespace

int main(int argc, char** argv) {
    if (!SameAsLibyuv())
        return 1;
    // Repetitions of the contenders interleaved: a slower stretch of a shared
    // machine then does not fall on one of them only. Given flags still win.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Stands right after the program name and so ahead of the caller's flags; where both set the
    // same option, the later one counts.
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Matches the start of the name, since the keys also carry the frame size: "memcpy" finds
    // "memcpy/1920x1080". A benchmark left out by a filter gives 0.0, and the checks below then
    // skip its ratio instead of dividing by zero.
    const auto find = [&](const char* prefix) {
        for (const auto& entry : reporter.best)
            if (entry.first.rfind(prefix, 0) == 0)
                return entry.second;
        return 0.0;
    };
    const double ours = find("ReduceP10Plane");
    const double yuv = find("libyuv::");
    const double copy = find("memcpy");
    if (ours > 0 && yuv > 0)
        std::printf("ratio ReduceP10Plane / libyuv::Convert16To8Plane = %.3f (goal <= 1.0)\n",
                    ours / yuv);
    if (ours > 0 && copy > 0)
        std::printf("ratio ReduceP10Plane / memcpy = %.3f (goal <= 1.5)\n", ours / copy);
    return 0;
}

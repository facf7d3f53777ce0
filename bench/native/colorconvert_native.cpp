// The three DirectDraw surface converters on 720x576 and 1920x1080 I420
// frames, built with the host compiler, against libyuv's I420ToUYVY,
// I420ToYUY2 and CopyPlane (YV12: the three planes, chroma swapped) and
// memcpy of the same output bytes (2*W*H packed, W*H*3/2 planar). Ends with
// the ratios of the best repetitions.
#include <benchmark/benchmark.h>
#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ColorConvert.h"

namespace {

struct Size {
    int width;
    int height;
};

// Both sizes are even in width and height, so halving them for the chroma planes loses nothing.
// TheFrame and the registration loop in main count on exactly two entries, so a third size needs
// both of them changed.
const Size kSizes[] = {{720, 576}, {1920, 1080}};

// The result, such as "720x576", is part of the key under which main finds a measured time again,
// so registration and lookup must both build it here.
std::string SizeText(const Size& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// One I420 frame with rows packed, and surfaces as the back end locks them:
// pitch 2*W (packed) or W (planar, V plane before U).
struct Frame {
    int width, height;
    std::vector<std::uint8_t> planes[3];
    // Points into planes without owning them: a copied Frame would still refer to the buffers of
    // the one it came from, and resizing planes later would leave these pointers stale.
    YUVFrameInfo info;
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> planar;
    std::vector<std::uint8_t> copySource; // memcpy reads as many bytes as it writes
    std::vector<std::uint8_t> copyTarget;

    Frame(int w, int h) : width(w), height(h), info() {
        // The fixed seed gives two frames of one size the same picture, which SameAsLibyuv needs
        // because it converts from two separate frames.
        std::mt19937 random(7);
        const int widths[3] = {w, w / 2, w / 2};
        const int heights[3] = {h, h / 2, h / 2};
        for (int p = 0; p < 3; ++p) {
            planes[p].resize(static_cast<std::size_t>(widths[p]) * heights[p]);
            for (auto& b : planes[p])
                b = static_cast<std::uint8_t>(random());
            info.pData[p] = planes[p].data();
            info.nStride[p] = widths[p];
            info.nWidth[p] = widths[p];
            info.nHeight[p] = heights[p];
        }
        info.nBitDepth = 8;
        packed.resize(packedBytes());
        planar.resize(planarBytes());
        // Sized for the larger packed output, so the planar memcpy, which takes 1.5 bytes per
        // pixel instead of 2, fits in the same pair of buffers.
        copySource.resize(packedBytes());
        for (auto& b : copySource)
            b = static_cast<std::uint8_t>(random());
        copyTarget.resize(packedBytes());
    }

    std::size_t pixels() const { return static_cast<std::size_t>(width) * height; }
    std::size_t packedBytes() const { return 2 * pixels(); }
    std::size_t planarBytes() const { return pixels() * 3 / 2; }
    std::uint8_t* planarV() { return planar.data() + pixels(); }
    // For 720x576 there are 414720 pixels: V starts at byte 414720 and takes a quarter of that,
    // 103680 bytes, so U starts at 518400 and ends at 622080, which is planarBytes().
    std::uint8_t* planarU() { return planar.data() + pixels() * 5 / 4; }
};

// ---- The contenders -------------------------------------------------------

void OursUyvy(Frame& f) {
    // A packed surface has a single plane, hence the two null chroma pointers. The pitch is in
    // bytes, 1440 for a width of 720.
    ConvertI420ToUYVY(&f.info, f.packed.data(), nullptr, nullptr, 2 * f.width, f.width,
                      f.height);
}
void OursYuy2(Frame& f) {
    ConvertI420ToYUY2(&f.info, f.packed.data(), nullptr, nullptr, 2 * f.width, f.width,
                      f.height);
}
void OursYv12(Frame& f) {
    ConvertI420ToYV12(&f.info, f.planar.data(), f.planarV(), f.planarU(), f.width, f.width,
                      f.height);
}
void LibyuvUyvy(Frame& f) {
    libyuv::I420ToUYVY(f.info.pData[0], f.info.nStride[0], f.info.pData[1], f.info.nStride[1],
                       f.info.pData[2], f.info.nStride[2], f.packed.data(), 2 * f.width,
                       f.width, f.height);
}
void LibyuvYuy2(Frame& f) {
    libyuv::I420ToYUY2(f.info.pData[0], f.info.nStride[0], f.info.pData[1], f.info.nStride[1],
                       f.info.pData[2], f.info.nStride[2], f.packed.data(), 2 * f.width,
                       f.width, f.height);
}
void LibyuvYv12(Frame& f) {
    libyuv::CopyPlane(f.info.pData[0], f.info.nStride[0], f.planar.data(), f.width, f.width,
                      f.height);
    // Source plane 2 goes first and plane 1 second, which gives the V before U order. The target
    // strides leave no gaps, so SameAsLibyuv can compare whole buffers.
    libyuv::CopyPlane(f.info.pData[2], f.info.nStride[2], f.planarV(), f.width / 2,
                      f.width / 2, f.height / 2);
    libyuv::CopyPlane(f.info.pData[1], f.info.nStride[1], f.planarU(), f.width / 2,
                      f.width / 2, f.height / 2);
}
void MemcpyPacked(Frame& f) {
    std::memcpy(f.copyTarget.data(), f.copySource.data(), f.packedBytes());
}
void MemcpyPlanar(Frame& f) {
    std::memcpy(f.copyTarget.data(), f.copySource.data(), f.planarBytes());
}

struct Contender {
    const char* name;
    void (*work)(Frame&);
};

// These names must match the strings in the cases table of main: a name that differs there finds
// no time, and its ratio line is silently left out.
const Contender kContenders[] = {
    {"ConvertI420ToUYVY", OursUyvy},   {"libyuv::I420ToUYVY", LibyuvUyvy},
    {"ConvertI420ToYUY2", OursYuy2},   {"libyuv::I420ToYUY2", LibyuvYuy2},
    {"ConvertI420ToYV12", OursYv12},   {"libyuv::CopyPlane", LibyuvYv12},
    {"memcpy2WH", MemcpyPacked},       {"memcpy1.5WH", MemcpyPlanar},
};

std::unique_ptr<Frame>& TheFrame(int sizeIndex) {
    static std::unique_ptr<Frame> frames[2];
    return frames[sizeIndex];
}

void Bench(benchmark::State& state, int sizeIndex, void (*work)(Frame&)) {
    std::unique_ptr<Frame>& slot = TheFrame(sizeIndex);
    // The frame is built on first use, outside the timed loop, and then shared by all contenders
    // and repetitions of that size.
    if (!slot)
        slot.reset(new Frame(kSizes[sizeIndex].width, kSizes[sizeIndex].height));
    Frame& f = *slot;
    for (auto _ : state) {
        work(f);
        // Together with ClobberMemory this makes the written bytes count as used, so the compiler
        // can't drop a copy nobody reads. Every contender pays for the same three calls, whichever
        // buffer it fills.
        benchmark::DoNotOptimize(f.packed.data());
        benchmark::DoNotOptimize(f.planar.data());
        benchmark::DoNotOptimize(f.copyTarget.data());
        benchmark::ClobberMemory();
    }
}

// Needs at least one value, since it dereferences the iterator it gets.
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Keeps the best repetition of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output usually goes to a log.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    // Of the aggregates only "min" is kept, the name given to ComputeStatistics in main. The key
    // is the registered name with its size, such as "libyuv::CopyPlane/720x576". The base class
    // call still prints the table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                best[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

// ---- Same bytes as libyuv -------------------------------------------------

// libyuv pairs the luma rows (0,1), (2,3), ... with one chroma row each,
// this converter pairs them from the bottom up: the two agree on even heights
// only. Widths apart from multiples of 16 try the converter's row tail.
bool SameAsLibyuv() {
    // The two small sizes leave a remainder after blocks of 16: 722 is 45 * 16 + 2 and 46 is 2 *
    // 16 + 14.
    const Size checks[] = {kSizes[0], kSizes[1], {722, 6}, {46, 4}};
    bool same = true;
    for (const Size& s : checks) {
        Frame ours(s.width, s.height), theirs(s.width, s.height);
        const struct {
            const char* name;
            void (*ours)(Frame&);
            void (*theirs)(Frame&);
            std::vector<std::uint8_t> Frame::*out;
        } pairs[] = {{"UYVY", OursUyvy, LibyuvUyvy, &Frame::packed},
                     {"YUY2", OursYuy2, LibyuvYuy2, &Frame::packed},
                     {"YV12", OursYv12, LibyuvYv12, &Frame::planar}};
        for (const auto& pair : pairs) {
            // The two fills differ, so a byte that either side leaves unwritten shows up as a
            // difference unless the other happens to write that same value. Refilling for each
            // pair also clears the UYVY result before YUY2 reuses the packed buffer.
            std::fill((ours.*pair.out).begin(), (ours.*pair.out).end(), 0x5A);
            std::fill((theirs.*pair.out).begin(), (theirs.*pair.out).end(), 0xA5);
            pair.ours(ours);
            pair.theirs(theirs);
            if (ours.*pair.out != theirs.*pair.out) {
                std::printf("%s %s: ours differs from libyuv\n", pair.name, SizeText(s).c_str());
                same = false;
            }
        }
    }
    return same;
}

} // namespace

int main(int argc, char** argv) {
    // Times are only worth comparing when the outputs match, so a mismatch ends the run before
    // anything is measured.
    if (!SameAsLibyuv())
        return 1;
    for (int s = 0; s < 2; ++s)
        for (const Contender& c : kContenders)
            benchmark::RegisterBenchmark((std::string(c.name) + "/" + SizeText(kSizes[s])).c_str(),
                                         Bench, s, c.work)
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(10)
                ->ComputeStatistics("min", Min)
                ->ReportAggregatesOnly(true);

    // Repetitions of the contenders interleaved: a slower stretch of a shared
    // machine then does not fall on one of them only. Given flags still win.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name and so ahead of the caller's flags: they are parsed in
    // order, and a later one overrides it.
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    // Removes the flags it recognises and lowers count, so whatever remains beyond the program
    // name is reported as unrecognised.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const struct {
        const char* ours;
        const char* theirs;
        const char* copy;
    } cases[] = {{"ConvertI420ToUYVY", "libyuv::I420ToUYVY", "memcpy2WH"},
                 {"ConvertI420ToYUY2", "libyuv::I420ToYUY2", "memcpy2WH"},
                 {"ConvertI420ToYV12", "libyuv::CopyPlane", "memcpy1.5WH"}};
    for (const Size& s : kSizes) {
        const std::string size = "/" + SizeText(s);
        for (const auto& c : cases) {
            const auto find = [&](const char* name) {
                auto it = reporter.best.find(name + size);
                // A benchmark that didn't run, for example because of a filter flag, yields 0, and
                // the check below then skips the line instead of dividing by zero.
                return it == reporter.best.end() ? 0.0 : it->second;
            };
            // Below 1 means the converter is faster: 120 us against 150 us prints 0.800. The goals
            // are only printed and don't affect the exit code.
            const double ours = find(c.ours), theirs = find(c.theirs), copy = find(c.copy);
            if (ours > 0 && theirs > 0 && copy > 0)
                std::printf("%s%s: ratio / %s = %.3f (goal <= 1.0), / %s = %.3f (goal <= 1.5)\n",
                            c.ours, size.c_str(), c.theirs, ours / theirs, c.copy, ours / copy);
        }
    }
    return 0;
}

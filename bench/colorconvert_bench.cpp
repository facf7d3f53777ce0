// The three DirectDraw surface converters on 720x576 and 1920x1080 I420
// frames against memcpy of the same output bytes (2*W*H for the packed
// formats, W*H*3/2 for YV12). Prints the best time per frame of several
// rounds and the ratio for each case.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "BenchTiming.h"
#include "ColorConvert.h"

namespace {

// Rounds alternate between the contenders so that a slower stretch of the
// machine does not fall on one of them only.
constexpr int kRounds = 15;
constexpr int kFramesPerRound = 30;

struct Size {
    int width;
    int height;
};

const Size kSizes[] = {{720, 576}, {1920, 1080}};

struct Converter {
    const char* name;
    ColorConvertFunc convert;
    bool packed;
};

const Converter kConverters[] = {{"ConvertI420ToUYVY", ConvertI420ToUYVY, true},
                                 {"ConvertI420ToYUY2", ConvertI420ToYUY2, true},
                                 {"ConvertI420ToYV12", ConvertI420ToYV12, false}};

// One I420 frame with rows packed, and a surface as the back end locks it:
// pitch 2*W (packed) or W (planar), the planes where the back end puts them.
struct Frame {
    int width, height;
    std::vector<std::uint8_t> planes[3];
    YUVFrameInfo info;
    std::vector<std::uint8_t> surface;
    std::vector<std::uint8_t> copySource; // memcpy reads as many bytes as it writes
    std::vector<std::uint8_t> copyTarget;

    Frame(int w, int h) : width(w), height(h), info() {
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
        const std::size_t most = 2 * static_cast<std::size_t>(w) * h;
        surface.resize(most);
        copySource.resize(most);
        for (auto& b : copySource)
            b = static_cast<std::uint8_t>(random());
        copyTarget.resize(most);
    }

    int pitch(bool packed) const { return packed ? 2 * width : width; }
    std::size_t outputBytes(bool packed) const {
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        return packed ? 2 * pixels : pixels * 3 / 2;
    }
    void convert(const Converter& c) {
        const unsigned planeSize = static_cast<unsigned>(pitch(c.packed)) * height;
        std::uint8_t* plane0 = surface.data();
        c.convert(&info, plane0, plane0 + planeSize, plane0 + (planeSize * 5) / 4,
                  pitch(c.packed), width, height);
    }
};

// The surface bytes by the pixel-pair rule and the planar layout, loop by loop.
std::vector<std::uint8_t> Reference(const Frame& f, const Converter& c) {
    std::vector<std::uint8_t> out(f.outputBytes(c.packed));
    const int w = f.width, h = f.height;
    const YUVFrameInfo& in = f.info;
    if (!c.packed) {
        for (int r = 0; r < h; ++r)
            std::memcpy(&out[static_cast<std::size_t>(r) * w], in.pData[0] + r * in.nStride[0], w);
        const std::size_t vAt = static_cast<std::size_t>(w) * h;
        const std::size_t uAt = vAt * 5 / 4;
        for (int j = 0; j < h / 2; ++j) {
            std::memcpy(&out[vAt + j * (w / 2)], in.pData[2] + j * in.nStride[2], w / 2);
            std::memcpy(&out[uAt + j * (w / 2)], in.pData[1] + j * in.nStride[1], w / 2);
        }
        return out;
    }
    const bool uyvy = c.convert == ConvertI420ToUYVY;
    int j = 0;
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* y = in.pData[0] + r * in.nStride[0];
        const std::uint8_t* u = in.pData[1] + j * in.nStride[1];
        const std::uint8_t* v = in.pData[2] + j * in.nStride[2];
        std::uint8_t* o = &out[static_cast<std::size_t>(r) * 2 * w];
        for (int k = 0; k < w / 2; ++k) {
            const std::uint8_t quad[2][4] = {{u[k], y[2 * k], v[k], y[2 * k + 1]},
                                             {y[2 * k], u[k], y[2 * k + 1], v[k]}};
            std::memcpy(o + 4 * k, quad[uyvy ? 0 : 1], 4);
        }
        if ((h - r) % 2 == 1)
            ++j;
    }
    return out;
}

} // namespace

int main() {
    std::printf("colorconvert (best of %d x %d frames)\n", kRounds, kFramesPerRound);
    for (const Size& size : kSizes) {
        Frame frame(size.width, size.height);
        for (const Converter& c : kConverters) {
            // Check once that the timed converter computes the right thing.
            frame.convert(c);
            const std::vector<std::uint8_t> want = Reference(frame, c);
            if (std::memcmp(frame.surface.data(), want.data(), want.size()) != 0) {
                std::printf("colorconvert: %s %dx%d differs from the reference loop\n", c.name,
                            size.width, size.height);
                return 1;
            }

            const std::size_t bytes = frame.outputBytes(c.packed);
            auto convert = [&] { frame.convert(c); };
            auto copy = [&] {
                std::memcpy(frame.copyTarget.data(), frame.copySource.data(), bytes);
            };
            convert(); // warm caches and pages
            copy();
            double convertNs = 1e300, memcpyNs = 1e300;
            for (int round = 0; round < kRounds; ++round) {
                convertNs = std::min(convertNs, bench::NsPerFrame(convert, kFramesPerRound));
                memcpyNs = std::min(memcpyNs, bench::NsPerFrame(copy, kFramesPerRound));
            }
            // Uses the copy, so the timed memcpy cannot be left out.
            if (std::memcmp(frame.copyTarget.data(), frame.copySource.data(), bytes) != 0) {
                std::printf("colorconvert: memcpy gave different bytes\n");
                return 1;
            }
            std::printf("  %s %4dx%-4d %10.0f ns/frame, memcpy of %7zu bytes %10.0f ns/frame, "
                        "ratio %.3f (goal <= 1.5)\n",
                        c.name, size.width, size.height, convertNs, bytes, memcpyNs,
                        convertNs / memcpyNs);
        }
    }
    return 0;
}

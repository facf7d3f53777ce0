/*
 * Checks the two P10 plane reducers, which turn rows of 16-bit little-endian words into packed
 * bytes made of bits 2 to 9 of each word. All tests but the last run once per reducer: MakePlane
 * or a hand-filled buffer supplies the source, and RunGuarded calls the reducer between guard
 * bytes and returns its output for comparison. RowOffset holds the row placement rule that
 * building and checking share. The last test feeds random words to both reducers and demands
 * identical output.
 */
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "P10Reduce.h"

using Framix::ReduceP10Plane;
using Framix::ReduceP10PlaneScalar;

namespace {

using Reduce = void (*)(const std::uint8_t*, int, int, int, std::uint8_t*);

struct Implementation {
    const char* name;
    Reduce reduce;
};

// Found by GoogleTest through the parameter's namespace; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const Implementation& implementation, std::ostream* os) { *os << implementation.name; }

const Implementation kImplementations[] = {
    {"Sse2", &ReduceP10Plane},
    {"Scalar", &ReduceP10PlaneScalar},
};

constexpr std::uint8_t kGuard = 0xCD;
constexpr std::size_t kGuardSize = 32;

// Byte offset of a row's start. The product is formed in 64 bits, then the division drops an odd
// byte toward zero: stride 3841 puts row 1 at 3840 and row 2 at 7682, and stride -11 puts row 1 at
// -10, not -12.
std::int64_t RowOffset(int row, int stride) {
    return 2 * ((static_cast<std::int64_t>(row) * stride) / 2);
}

// A source plane laid out by the stride rule; every byte outside the rows is
// noise, so reading from the wrong place shows in the output.
struct Plane {
    std::vector<std::uint8_t> bytes;
    std::size_t origin = 0; // index of row 0
    // One byte per word, row after row without padding; its size also serves RunPlane as the
    // output size.
    std::vector<std::uint8_t> expected;

    const std::uint8_t* source() const { return bytes.data() + origin; }
};

// Finds the lowest and highest byte the rows touch, so that planes with a negative stride fit too.
// Width 5, height 4, stride -11 gives row offsets 0, -10, -22 and -32: low is -32, high is 10, the
// buffer holds 42 bytes and row 0 starts at index 32.
Plane MakePlane(int width, int height, int stride,
                const std::function<std::uint16_t(int, int)>& word) {
    std::int64_t low = 0, high = 0;
    for (int r = 0; r < height; ++r) {
        low = std::min(low, RowOffset(r, stride));
        high = std::max(high, RowOffset(r, stride) + 2 * width);
    }
    Plane plane;
    plane.bytes.resize(static_cast<std::size_t>(high - low));
    std::mt19937 noise(12345);
    for (auto& b : plane.bytes)
        b = static_cast<std::uint8_t>(noise());
    plane.origin = static_cast<std::size_t>(-low);
    // Rows are written in order, so where they overlap a later row replaces words of an earlier
    // one, while expected keeps the bytes of the words as first written.
    for (int r = 0; r < height; ++r) {
        std::uint8_t* row = plane.bytes.data() + plane.origin + RowOffset(r, stride);
        for (int i = 0; i < width; ++i) {
            const std::uint16_t w = word(r, i);
            row[2 * i] = static_cast<std::uint8_t>(w & 0xFF);
            row[2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
            // The mask drops bits 10 and up instead of saturating: 0x05A4 >> 2 is 0x169, which
            // becomes 0x69.
            plane.expected.push_back(static_cast<std::uint8_t>((w >> 2) & 0xFF));
        }
    }
    return plane;
}

// Output with guard bytes on both sides; returns the bytes between the guards.
std::vector<std::uint8_t> RunGuarded(Reduce reduce, const std::uint8_t* source, int stride,
                                     int width, int height, std::size_t outputSize) {
    std::vector<std::uint8_t> out(outputSize + 2 * kGuardSize, kGuard);
    reduce(source, stride, width, height, out.data() + kGuardSize);
    // A stray write is reported without ending the call, so the caller still gets the output to
    // compare.
    for (std::size_t i = 0; i < kGuardSize; ++i) {
        EXPECT_EQ(out[i], kGuard) << "byte written " << kGuardSize - i << " before the output";
        EXPECT_EQ(out[kGuardSize + outputSize + i], kGuard)
            << "byte written " << i << " after the output";
    }
    return std::vector<std::uint8_t>(out.begin() + kGuardSize, out.end() - kGuardSize);
}

std::vector<std::uint8_t> RunPlane(Reduce reduce, const Plane& plane, int stride, int width,
                                   int height) {
    return RunGuarded(reduce, plane.source(), stride, width, height, plane.expected.size());
}

class P10Reduce : public ::testing::TestWithParam<Implementation> {};

// GoogleTest builds the test names from this, so each name must be unique and hold only letters,
// digits and underscores.
std::string ImplementationName(const ::testing::TestParamInfo<Implementation>& info) {
    return info.param.name;
}

struct WordCase {
    std::uint16_t word;
    std::uint8_t byte;
};

// In-range words give their top eight bits; out-of-range words keep only
// bits 2 to 9 and are never saturated.
const WordCase kWords[] = {
    {0x03FF, 0xFF}, {0x0200, 0x80}, {0x0003, 0x00}, {0x0400, 0x00}, {0xFFFF, 0xFF},
    {0x0000, 0x00}, {0x0004, 0x01}, {0x0155, 0x55}, {0x02AA, 0xAA}, {0x03FC, 0xFF},
    {0x01FF, 0x7F}, {0x0100, 0x40}, {0x07FC, 0xFF}, {0x0800, 0x00}, {0x8000, 0x00},
    {0x0401, 0x00}, {0x05A4, 0x69}, {0xFC00, 0x00}, {0x8201, 0x80}, {0x7FFF, 0xFF},
};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

TEST_P(P10Reduce, EveryWordBecomesItsBits2To9) {
    // 71 words: the table lands in every lane of the wide loops and in the tail.
    const int width = 71;
    // Each row starts seven entries further into the 20-word table, at entries 0, 7 and 14, so a
    // column meets different words from row to row and a mixed-up row shows.
    const Plane plane = MakePlane(width, 3, 2 * width, [](int r, int i) {
        return kWords[(i + r * 7) % kWordCount].word;
    });
    const auto out = RunPlane(GetParam().reduce, plane, 2 * width, width, 3);
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < width; ++i) {
            const WordCase& c = kWords[(i + r * 7) % kWordCount];
            ASSERT_EQ(out[r * width + i], c.byte)
                << std::hex << "word 0x" << c.word << " at row " << r << ", column " << std::dec << i;
        }
}

struct LayoutCase {
    const char* what;
    int width;
    int height;
    int stride;
};

// Strides wider than the row, odd strides (row starts brought down to even
// offsets, toward zero) and bottom-up planes.
const LayoutCase kLayouts[] = {
    {"padding skipped", 5, 4, 16},
    {"padding skipped, wide rows", 37, 5, 2 * 37 + 22},
    {"odd stride", 5, 4, 11},
    {"odd stride, wide rows", 41, 5, 2 * 41 + 1},
    {"1920 samples, stride 3841", 1920, 3, 3841},
    {"bottom-up", 21, 4, -42},
    {"bottom-up, odd stride toward zero", 5, 4, -11},
    {"bottom-up, odd stride, wide rows", 1920, 3, -3841},
    {"rows overlapping", 16, 3, 6},
    {"same row repeated", 9, 3, 0},
    {"stride 1, rows brought down to even offsets", 9, 3, 1},
};

TEST_P(P10Reduce, RowsFollowTheStrideAndPackTheOutput) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.what);
        // The low ten bits vary with row and column, and the row number above them must not reach
        // the output. Row 1, column 2 gives 47 | 0x1000 = 0x102F, which reduces to 0x0B, the same
        // as 47 alone.
        const Plane plane = MakePlane(c.width, c.height, c.stride, [](int r, int i) {
            return static_cast<std::uint16_t>(((r * 37 + i * 5) & 0x3FF) | (r << 12));
        });
        const auto out = RunPlane(GetParam().reduce, plane, c.stride, c.width, c.height);
        // Overlapping rows overwrite each other's words: compare with the bytes
        // actually in the buffer at the rule's row starts.
        std::vector<std::uint8_t> expected;
        for (int r = 0; r < c.height; ++r) {
            const std::uint8_t* row = plane.source() + RowOffset(r, c.stride);
            for (int i = 0; i < c.width; ++i)
                expected.push_back(static_cast<std::uint8_t>(
                    ((row[2 * i] | (row[2 * i + 1] << 8)) >> 2) & 0xFF));
        }
        EXPECT_EQ(out, expected);
        // Here the rows do not overlap, so the bytes noted while building the plane must match as
        // well. An odd stride still qualifies: width 5 with stride 11 leaves row starts 10 or 12
        // bytes apart, and a row takes 10.
        if (c.stride >= 2 * c.width || -c.stride >= 2 * c.width) {
            EXPECT_EQ(out, plane.expected);
        }
    }
}

TEST_P(P10Reduce, OddStride3841StartsRowsAt3840And7682) {
    std::vector<std::uint8_t> source(7682 + 3840, 0xFF);
    // Written out instead of taken from RowOffset, so the placement rule itself is tested. Row 1
    // ends at 7680, which leaves two filler bytes before row 2.
    const std::size_t starts[] = {0, 3840, 7682};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 1920; ++i) {
            // The expected byte sits in bits 2 to 9, so 50 is stored as 200 and comes back as 50.
            // Neighbouring columns differ by one, so a row read two bytes off its start fails.
            const std::uint16_t w = static_cast<std::uint16_t>((((r + 1) * 50 + i) & 0xFF) << 2);
            source[starts[r] + 2 * i] = static_cast<std::uint8_t>(w & 0xFF);
            source[starts[r] + 2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
        }
    const auto out = RunGuarded(GetParam().reduce, source.data(), 3841, 1920, 3, 3 * 1920);
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 1920; ++i)
            ASSERT_EQ(out[r * 1920 + i], static_cast<std::uint8_t>(((r + 1) * 50 + i) & 0xFF))
                << "row " << r << ", column " << i;
}

TEST_P(P10Reduce, NoRowsOrNoColumnsWriteNothing) {
    const std::vector<std::uint8_t> source(256, 0x55);
    // Width and height must each be tested by the reducer: -5 times -5 is a positive 25, so the
    // area alone would let that pair through. Doubling INT32_MIN would leave the range of int.
    const int sizes[][2] = {{0, 0}, {0, 4}, {4, 0}, {-1, 4}, {4, -1}, {-5, -5}, {INT32_MIN, 3}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        // With an output size of 0 the two guards touch, so even the first byte written is caught.
        RunGuarded(GetParam().reduce, source.data(), 16, s[0], s[1], 0);
    }
}

// Pages on both sides of the data are inaccessible: a read of a single byte
// outside the rows faults.
class FencedBuffer {
public:
    // Reserves one page more on each side than the data needs and commits just the pages between.
    // The reserved pages have no memory behind them, so touching them faults. The size is rounded
    // up to whole pages: with 4096-byte pages, 420 bytes take one page.
    explicit FencedBuffer(std::size_t size) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        pages_ = (size + page_ - 1) / page_;
        base_ = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, (pages_ + 2) * page_, MEM_RESERVE, PAGE_NOACCESS));
        if (base_ && pages_)
            VirtualAlloc(base_ + page_, pages_ * page_, MEM_COMMIT, PAGE_READWRITE);
        size_ = size;
    }
    // MEM_RELEASE needs a size of 0 and frees the whole reservation, committed pages included.
    ~FencedBuffer() {
        if (base_)
            VirtualFree(base_, 0, MEM_RELEASE);
    }
    // A copy would release the same reservation twice.
    FencedBuffer(const FencedBuffer&) = delete;
    FencedBuffer& operator=(const FencedBuffer&) = delete;

    bool ok() const { return base_ != nullptr; }
    // Call this and flushEnd only after ok(), as both compute from base_. Data placed here begins
    // right behind the front fence, so a read before it faults; data at flushEnd stops right at
    // the rear fence, so a read past it faults.
    std::uint8_t* flushStart() const { return base_ + page_; }
    std::uint8_t* flushEnd() const { return base_ + page_ + pages_ * page_ - size_; }

private:
    std::uint8_t* base_ = nullptr;
    std::size_t page_ = 0;
    std::size_t pages_ = 0;
    std::size_t size_ = 0;
};

TEST_P(P10Reduce, ReadsNothingBeyondTheRows) {
    for (int width = 1; width <= 70; ++width) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        for (int stride : {2 * width, -2 * width}) {
            const int height = 3;
            const std::size_t size = 2 * static_cast<std::size_t>(width) * height;
            FencedBuffer buffer(size);
            ASSERT_TRUE(buffer.ok());
            // Each placement guards one side only, as the rest of the page on the other side stays
            // readable; the two together cover both.
            for (std::uint8_t* at : {buffer.flushStart(), buffer.flushEnd()}) {
                // Every word reads 0x0C0C, and 0x0C0C >> 2 is 0x303, so each output byte must be
                // 0x03.
                std::memset(at, 0x0C, size);
                // Bottom-up planes begin at their last row in memory.
                const std::uint8_t* source = stride > 0 ? at : at + size - 2 * width;
                const auto out = RunGuarded(GetParam().reduce, source, stride, width, height,
                                     static_cast<std::size_t>(width) * height);
                EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 0x03));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Implementations, P10Reduce, ::testing::ValuesIn(kImplementations),
                         ImplementationName);

// The vector path against the per-word loop on random words (out-of-range
// ones included), at every alignment of source and output.
TEST(P10ReduceSimd, EqualsScalarForAnySizeAndAlignment) {
    std::mt19937 random(2024);
    std::vector<int> widths;
    for (int w = 0; w <= 40; ++w)
        widths.push_back(w);
    for (int w : {47, 63, 64, 65, 127, 129, 959, 960, 961, 1919, 1920, 1921})
        widths.push_back(w);
    for (int width : widths)
        for (int height : {1, 2, 3, 7})
            for (int padding : {0, 1, 3, 34})
                for (int direction : {1, -1}) {
                    const int stride = direction * (2 * width + padding);
                    const int sourceShift = (width + height + padding) % 2; // odd addresses too
                    const std::size_t outputShift = static_cast<std::size_t>((width + padding) % 4);
                    SCOPED_TRACE(testing::Message() << width << "x" << height << " stride "
                                                    << stride << " shifts " << sourceShift
                                                    << "/" << outputShift);
                    // Room up to the end of the row farthest from row 0, plus two bytes. For a
                    // bottom-up plane row 0 starts at span - 2 * width - 2, so the last row lands
                    // at the front: width 4, height 3, stride -9 gives a span of 28, row 0 at 18
                    // and row 2 at 0.
                    const std::int64_t span =
                        RowOffset(height - 1, std::abs(stride)) + 2 * width + 2;
                    std::vector<std::uint8_t> source(static_cast<std::size_t>(span) + 16);
                    for (auto& b : source)
                        b = static_cast<std::uint8_t>(random());
                    const std::uint8_t* start =
                        source.data() + sourceShift +
                        (stride < 0 ? static_cast<std::size_t>(span - 2 * width - 2) : 0);
                    const std::size_t outputSize = static_cast<std::size_t>(width) * height;

                    std::vector<std::uint8_t> fast(outputSize + outputShift + kGuardSize, kGuard);
                    std::vector<std::uint8_t> slow(outputSize + outputShift + kGuardSize, kGuard);
                    ReduceP10Plane(start, stride, width, height, fast.data() + outputShift);
                    ReduceP10PlaneScalar(start, stride, width, height, slow.data() + outputShift);
                    // Compares the guard bytes too. As both buffers are equal from here on,
                    // checking the guards of fast covers slow as well, and a stray write made by
                    // both reducers alike is still caught.
                    ASSERT_EQ(fast, slow);
                    for (std::size_t i = 0; i < outputShift; ++i)
                        ASSERT_EQ(fast[i], kGuard);
                    for (std::size_t i = outputShift + outputSize; i < fast.size(); ++i)
                        ASSERT_EQ(fast[i], kGuard);
                }
}

} // namespace

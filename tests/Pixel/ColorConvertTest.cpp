// The three surface converters against loops written from the per-pair rule.
// Every source row ends where an inaccessible page begins when the layout
// allows it, so a read past a row's allowed bytes faults; every byte of the
// destination outside the written rows must keep its noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "ColorConvert.h"

namespace {

// Page-granular memory whose single pages can be made inaccessible.
class PageRegion {
public:
    explicit PageRegion(std::size_t pages) {
        size_ = pages * PageSize();
#ifdef _WIN32
        base_ = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
        void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
#endif
    }
    ~PageRegion() {
        if (!base_)
            return;
#ifdef _WIN32
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, size_);
#endif
    }
    PageRegion(const PageRegion&) = delete;
    PageRegion& operator=(const PageRegion&) = delete;

    static std::size_t PageSize() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

    bool ok() const { return base_ != nullptr; }
    std::uint8_t* base() const { return base_; }
    std::size_t size() const { return size_; }

    bool Fence(std::size_t page) {
#ifdef _WIN32
        DWORD old = 0;
        return VirtualProtect(base_ + page * PageSize(), PageSize(), PAGE_NOACCESS, &old) != 0;
#else
        return mprotect(base_ + page * PageSize(), PageSize(), PROT_NONE) == 0;
#endif
    }

private:
    std::uint8_t* base_ = nullptr;
    std::size_t size_ = 0;
};

// One source plane: rows rows of allowed readable bytes, stride apart, filled
// with noise like everything around them. The row that ends highest in
// memory ends where an inaccessible page begins, and so does every other row
// whose end falls on a page boundary with no row data in the page behind it.
class SourcePlane {
public:
    SourcePlane(int rows, std::ptrdiff_t stride, std::size_t allowed, std::uint32_t seed) {
        const std::size_t page = PageRegion::PageSize();
        std::ptrdiff_t low = 0, high = 0;
        for (int r = 0; r < rows; ++r) {
            low = std::min(low, r * stride);
            high = std::max(high, r * stride + static_cast<std::ptrdiff_t>(allowed));
        }
        const std::size_t span = static_cast<std::size_t>(high - low);
        const std::size_t dataPages = (span + page - 1) / page + 1;
        region_.reset(new PageRegion(dataPages + 1));
        if (!region_->ok())
            return;
        std::mt19937 noise(seed);
        for (std::size_t i = 0; i < dataPages * page; ++i)
            region_->base()[i] = static_cast<std::uint8_t>(noise());
        origin_ = region_->base() + dataPages * page - high;
        ok_ = region_->Fence(dataPages);
        // Fence the page behind each row that ends on a page boundary, unless
        // some row's bytes lie in it.
        for (int r = 0; r < rows && ok_; ++r) {
            const std::uint8_t* end = origin_ + r * stride + allowed;
            const std::size_t offset = static_cast<std::size_t>(end - region_->base());
            if (offset % page != 0 || offset / page >= dataPages)
                continue;
            bool clear = true;
            for (int q = 0; q < rows && clear; ++q) {
                const std::uint8_t* start = origin_ + q * stride;
                clear = !(start < end + page && start + allowed > end);
            }
            if (clear)
                ok_ = region_->Fence(offset / page);
        }
    }

    bool ok() const { return ok_; }
    unsigned char* row0() const { return origin_; }

private:
    std::unique_ptr<PageRegion> region_;
    std::uint8_t* origin_ = nullptr;
    bool ok_ = false;
};

enum class Kind { Uyvy, Yuy2, Yv12 };

struct Converter {
    const char* name;
    Kind kind;
    ColorConvertFunc convert;
};

void PrintTo(const Converter& converter, std::ostream* os) {
    *os << converter.name;
}

const Converter kConverters[] = {
    {"UYVY", Kind::Uyvy, &ConvertI420ToUYVY},
    {"YUY2", Kind::Yuy2, &ConvertI420ToYUY2},
    {"YV12", Kind::Yv12, &ConvertI420ToYV12},
};

// Bytes the planar layout's chroma rows take: the sample of an odd width's
// last pixel too when the half pitch has room for it.
int PlanarChromaWidth(int pitch, int width) {
    const int all = (width + 1) / 2;
    return all <= static_cast<int>(static_cast<unsigned>(pitch) / 2) ? all : width / 2;
}

// The per-pair rule, pixel by pixel; the chroma row moves on after every row
// that leaves an odd number of rows, itself included. An odd row's last
// pixel takes the chroma of its pair: its whole group of four bytes when the
// pitch has room for it, else the two bytes of the pixel itself.
void ReferencePacked(Kind kind, const YUVFrameInfo& f, unsigned char* plane0, int pitch,
                     int width, int height) {
    int j = 0;
    for (int r = 0; r < height; ++r) {
        const unsigned char* y = f.pData[0] + static_cast<std::ptrdiff_t>(r) * f.nStride[0];
        const unsigned char* u = f.pData[1] + static_cast<std::ptrdiff_t>(j) * f.nStride[1];
        const unsigned char* v = f.pData[2] + static_cast<std::ptrdiff_t>(j) * f.nStride[2];
        unsigned char* out = plane0 + static_cast<std::ptrdiff_t>(r) * pitch;
        for (int x = 0; x < width; ++x) {
            const int k = x / 2;
            const bool second = x % 2 == 1;
            unsigned char* p = out + 4 * k;
            if (kind == Kind::Uyvy) {
                p[second ? 2 : 0] = second ? v[k] : u[k];
                p[second ? 3 : 1] = y[x];
            } else {
                p[second ? 2 : 0] = y[x];
                p[second ? 3 : 1] = second ? v[k] : u[k];
            }
            if (x == width - 1 && !second && pitch >= 4 * (k + 1)) {
                p[2] = kind == Kind::Uyvy ? v[k] : y[x];
                p[3] = kind == Kind::Uyvy ? y[x] : v[k];
            }
        }
        if ((height - r) % 2 == 1)
            ++j;
    }
}

void ReferenceYv12(const YUVFrameInfo& f, unsigned char* plane0, unsigned char* plane1,
                   unsigned char* plane2, int pitch, int width, int height) {
    const std::size_t half = static_cast<unsigned>(pitch) / 2;
    for (int r = 0; r < height; ++r)
        for (int i = 0; i < width; ++i)
            plane0[static_cast<std::size_t>(r) * pitch + i] =
                f.pData[0][static_cast<std::ptrdiff_t>(r) * f.nStride[0] + i];
    for (int j = 0; j < height / 2; ++j)
        for (int i = 0; i < PlanarChromaWidth(pitch, width); ++i) {
            plane1[j * half + i] = f.pData[2][static_cast<std::ptrdiff_t>(j) * f.nStride[2] + i];
            plane2[j * half + i] = f.pData[1][static_cast<std::ptrdiff_t>(j) * f.nStride[1] + i];
        }
}

// 0 in a stride column: two pages, every row fenced on its own.
constexpr int kFenced = 0;
// The V plane's stride column left out: the U plane's.
constexpr int kLikeU = -1;

struct SizeCase {
    const char* what;
    int width;
    int height;
    int lumaStride;   // kFenced, or bytes
    int chromaStride; // U, and V unless vStride says: kFenced, or bytes
    int pitchExtra;   // bytes beyond the row: 2W packed, W planar
    int vStride = kLikeU; // kFenced, kLikeU or bytes
};

const SizeCase kSizes[] = {
    {"720x576 tight", 720, 576, 720, 360, 0},
    {"720x576 fenced rows, wide pitch", 720, 576, kFenced, kFenced, 64},
    {"720x575 odd height", 720, 575, 736, 368, 32},
    {"width 0", 0, 4, 16, 8, 16},
    {"width 1", 1, 3, kFenced, kFenced, 8},
    {"width 2", 2, 2, kFenced, kFenced, 6},
    {"width 15", 15, 5, kFenced, kFenced, 3},
    {"width 17, odd planar pitch", 17, 7, kFenced, kFenced, 4},
    {"width 31, 15 pairs", 31, 3, kFenced, kFenced, 2},
    {"width 32", 32, 4, kFenced, kFenced, 0},
    {"width 33", 33, 9, kFenced, kFenced, 1},
    {"width 48", 48, 3, 61, 29, 7},
    {"width 95", 95, 5, kFenced, kFenced, 9},
    {"height 0", 64, 0, 64, 32, 0},
    {"height 1", 64, 1, kFenced, kFenced, 4},
    {"height 2", 64, 2, kFenced, kFenced, 4},
    {"height 3", 40, 3, 45, 23, 4},
    {"strides far beyond the width", 100, 6, 1000, 777, 10},
    {"odd strides, odd planar pitch", 37, 5, 41, 21, 4},
    {"bottom-up source", 50, 7, -64, -40, 8},
    {"width 9, no room for the last group", 9, 3, kFenced, kFenced, 0},
    {"chroma strides 160/200", 320, 6, 320, 160, 0, 200},
    {"chroma strides 200/160", 320, 6, 320, 200, 0, 160},
    {"odd size, chroma strides 9/13", 17, 5, 17, 9, 4, 13},
    {"odd size, V rows fenced, U rows packed", 15, 7, kFenced, 8, 2, kFenced},
};

class Conversion : public ::testing::TestWithParam<Converter> {};

TEST_P(Conversion, WritesThePairRuleBytesAndNothingElse) {
    const Converter& converter = GetParam();
    const bool packed = converter.kind != Kind::Yv12;
    const int twoPages = static_cast<int>(2 * PageRegion::PageSize());
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.what);
        const int W = c.width, H = c.height;
        const int lumaStride = c.lumaStride == kFenced ? twoPages : c.lumaStride;
        const int uStride = c.chromaStride == kFenced ? twoPages : c.chromaStride;
        const int vStride =
            c.vStride == kLikeU ? uStride : (c.vStride == kFenced ? twoPages : c.vStride);
        const int pitch = (packed ? 2 * W : W) + c.pitchExtra;
        // Allowed reads: every pixel of a row, and the chroma of its pairs.
        const std::size_t lumaBytes = W;
        const std::size_t chromaBytes = packed ? (W + 1) / 2 : PlanarChromaWidth(pitch, W);
        const int chromaRows = packed ? (H + 1) / 2 : H / 2;

        SourcePlane y(H, lumaStride, lumaBytes, 1);
        SourcePlane u(chromaRows, uStride, chromaBytes, 2);
        SourcePlane v(chromaRows, vStride, chromaBytes, 3);
        ASSERT_TRUE(y.ok() && u.ok() && v.ok());
        YUVFrameInfo frame = {};
        frame.pData[0] = y.row0();
        frame.pData[1] = u.row0();
        frame.pData[2] = v.row0();
        frame.nStride[0] = lumaStride;
        frame.nStride[1] = uStride;
        frame.nStride[2] = vStride;
        frame.nWidth[0] = frame.nWidth[1] = frame.nWidth[2] = -1;
        frame.nHeight[0] = frame.nHeight[1] = frame.nHeight[2] = -1;
        frame.nBitDepth = 10;

        const std::size_t guard = 64;
        const std::size_t surface = 2 * static_cast<std::size_t>(pitch) * H + W;
        std::vector<unsigned char> actual(guard + surface + guard);
        std::mt19937 noise(99);
        for (auto& b : actual)
            b = static_cast<unsigned char>(noise());
        std::vector<unsigned char> expected = actual;

        // The planes as the back end passes them.
        const std::size_t plane1 = static_cast<std::size_t>(pitch) * H;
        const std::size_t plane2 = static_cast<std::size_t>(static_cast<unsigned>(pitch) * H * 5 / 4);
        unsigned char* e = expected.data() + guard;
        unsigned char* a = actual.data() + guard;
        if (packed)
            ReferencePacked(converter.kind, frame, e, pitch, W, H);
        else
            ReferenceYv12(frame, e, e + plane1, e + plane2, pitch, W, H);
        converter.convert(&frame, a, a + plane1, a + plane2, pitch, W, H);

        for (std::size_t i = 0; i < actual.size(); ++i) {
            if (actual[i] == expected[i])
                continue;
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(guard);
            ADD_FAILURE() << "first difference at surface byte " << at << " (row "
                          << (pitch ? at / pitch : 0) << ", byte " << (pitch ? at % pitch : at)
                          << "): " << int(actual[i]) << " instead of " << int(expected[i]);
            break;
        }
    }
}

// Chroma rows of one value each, to read off which one each output row got.
TEST(ColorConvertLayout, PackedChromaRowsPairAsTheHeightDecides) {
    struct RowsCase {
        int height;
        std::vector<int> chromaRow;
    };
    const RowsCase cases[] = {
        {1, {0}},
        {2, {0, 0}},
        {3, {0, 1, 1}},
        {4, {0, 0, 1, 1}},
        {5, {0, 1, 1, 2, 2}},
        {6, {0, 0, 1, 1, 2, 2}},
        {7, {0, 1, 1, 2, 2, 3, 3}},
    };
    const int W = 40, pitch = 2 * W;
    for (const Converter& converter : {kConverters[0], kConverters[1]}) {
        for (const RowsCase& c : cases) {
            SCOPED_TRACE(testing::Message() << converter.name << ", height " << c.height);
            std::vector<unsigned char> y(W * c.height, 0x10);
            std::vector<unsigned char> u(W / 2 * 4), v(W / 2 * 4);
            for (int j = 0; j < 4; ++j) {
                std::fill_n(u.begin() + j * W / 2, W / 2, static_cast<unsigned char>(0x40 + j));
                std::fill_n(v.begin() + j * W / 2, W / 2, static_cast<unsigned char>(0x80 + j));
            }
            YUVFrameInfo frame = {{y.data(), u.data(), v.data()}, {W, W / 2, W / 2}, {}, {}, 8};
            std::vector<unsigned char> out(pitch * c.height);
            converter.convert(&frame, out.data(), nullptr, nullptr, pitch, W, c.height);
            const int uAt = converter.kind == Kind::Uyvy ? 0 : 1;
            for (int r = 0; r < c.height; ++r)
                for (int k = 0; k < W / 2; ++k) {
                    ASSERT_EQ(out[r * pitch + 4 * k + uAt], 0x40 + c.chromaRow[r]) << "row " << r;
                    ASSERT_EQ(out[r * pitch + 4 * k + uAt + 2], 0x80 + c.chromaRow[r]) << "row " << r;
                }
        }
    }
}

TEST_P(Conversion, NoFrameWritesNothing) {
    std::vector<unsigned char> out(256, 0xA5);
    GetParam().convert(nullptr, out.data(), out.data() + 64, out.data() + 80, 16, 8, 4);
    EXPECT_EQ(out, std::vector<unsigned char>(256, 0xA5));
}

INSTANTIATE_TEST_SUITE_P(Formats, Conversion, ::testing::ValuesIn(kConverters),
                         [](const ::testing::TestParamInfo<Converter>& info) {
                             return std::string(info.param.name);
                         });

// The byte orders themselves, spelled out for one 4x2 frame.
TEST(ColorConvertLayout, PackedByteOrders) {
    unsigned char y[8] = {1, 2, 3, 4, 11, 12, 13, 14};
    unsigned char u[2] = {5, 6};
    unsigned char v[2] = {7, 8};
    YUVFrameInfo frame = {{y, u, v}, {4, 2, 2}, {}, {}, 8};
    unsigned char out[16] = {};
    ConvertI420ToUYVY(&frame, out, nullptr, nullptr, 8, 4, 2);
    const unsigned char uyvy[16] = {5, 1, 7, 2, 6, 3, 8, 4, 5, 11, 7, 12, 6, 13, 8, 14};
    EXPECT_EQ(0, std::memcmp(out, uyvy, sizeof(out)));
    ConvertI420ToYUY2(&frame, out, nullptr, nullptr, 8, 4, 2);
    const unsigned char yuy2[16] = {1, 5, 2, 7, 3, 6, 4, 8, 11, 5, 12, 7, 13, 6, 14, 8};
    EXPECT_EQ(0, std::memcmp(out, yuy2, sizeof(out)));
}

TEST(ColorConvertLayout, Yv12PutsVBeforeU) {
    unsigned char y[8] = {1, 2, 3, 4, 11, 12, 13, 14};
    unsigned char u[2] = {5, 6};
    unsigned char v[2] = {7, 8};
    YUVFrameInfo frame = {{y, u, v}, {4, 2, 2}, {}, {}, 8};
    // Pitch 6: chroma rows 3 apart, planes at 12 and 15.
    unsigned char out[20];
    std::memset(out, 0xEE, sizeof(out));
    ConvertI420ToYV12(&frame, out, out + 12, out + 15, 6, 4, 2);
    const unsigned char expected[20] = {1,    2,    3,    4,    0xEE, 0xEE, 11, 12, 13, 14,
                                        0xEE, 0xEE, 7,    8,    0xEE, 5,    6,  0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof(out)));
}

TEST(ColorConvertLayout, Yv12WithNegativePitchWritesNothing) {
    unsigned char y[8] = {};
    unsigned char u[2] = {}, v[2] = {};
    YUVFrameInfo frame = {{y, u, v}, {4, 2, 2}, {}, {}, 8};
    std::vector<unsigned char> out(64, 0x5A);
    ConvertI420ToYV12(&frame, out.data() + 32, out.data() + 40, out.data() + 44, -8, 4, 2);
    EXPECT_EQ(out, std::vector<unsigned char>(64, 0x5A));
}

} // namespace

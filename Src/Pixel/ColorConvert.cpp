#include "ColorConvert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace {

enum class PackedOrder { Uyvy, Yuy2 };

// Interleaves 16 pixels: 8 U, 8 V, 16 Y in, 32 bytes out.
template <PackedOrder order>
inline void PackStep16(const unsigned char* y, const unsigned char* u, const unsigned char* v,
                       unsigned char* out) {
    const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i chroma = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
    __m128i low, high;
    if (order == PackedOrder::Uyvy) {
        low = _mm_unpacklo_epi8(chroma, luma);
        high = _mm_unpackhi_epi8(chroma, luma);
    } else {
        low = _mm_unpacklo_epi8(luma, chroma);
        high = _mm_unpackhi_epi8(luma, chroma);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
}

// Interleaves 32 pixels: 16 U, 16 V, 32 Y in, 64 bytes out.
template <PackedOrder order>
inline void PackStep32(const unsigned char* y, const unsigned char* u, const unsigned char* v,
                       unsigned char* out) {
    const __m128i luma0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i luma1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 16));
    const __m128i us = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __m128i chroma0 = _mm_unpacklo_epi8(us, vs);
    const __m128i chroma1 = _mm_unpackhi_epi8(us, vs);
    __m128i a, b, c, d;
    if (order == PackedOrder::Uyvy) {
        a = _mm_unpacklo_epi8(chroma0, luma0);
        b = _mm_unpackhi_epi8(chroma0, luma0);
        c = _mm_unpacklo_epi8(chroma1, luma1);
        d = _mm_unpackhi_epi8(chroma1, luma1);
    } else {
        a = _mm_unpacklo_epi8(luma0, chroma0);
        b = _mm_unpackhi_epi8(luma0, chroma0);
        c = _mm_unpacklo_epi8(luma1, chroma1);
        d = _mm_unpackhi_epi8(luma1, chroma1);
    }
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o + 0, a);
    _mm_storeu_si128(o + 1, b);
    _mm_storeu_si128(o + 2, c);
    _mm_storeu_si128(o + 3, d);
}

// One output row of pairs pixel pairs. The vector steps stop where a whole
// step would pass pairs chroma samples, 2 * pairs luma samples or 4 * pairs
// output bytes; the rest goes pair by pair.
template <PackedOrder order>
void PackRow(const unsigned char* y, const unsigned char* u, const unsigned char* v,
             unsigned char* out, int pairs) {
    int k = 0;
    for (; k + 16 <= pairs; k += 16)
        PackStep32<order>(y + 2 * k, u + k, v + k, out + 4 * k);
    if (k + 8 <= pairs) {
        PackStep16<order>(y + 2 * k, u + k, v + k, out + 4 * k);
        k += 8;
    }
    for (; k < pairs; ++k) {
        unsigned char* p = out + 4 * k;
        if (order == PackedOrder::Uyvy) {
            p[0] = u[k];
            p[1] = y[2 * k];
            p[2] = v[k];
            p[3] = y[2 * k + 1];
        } else {
            p[0] = y[2 * k];
            p[1] = u[k];
            p[2] = y[2 * k + 1];
            p[3] = v[k];
        }
    }
}

// The last pixel of an odd row takes the chroma of its pair. Its group of
// four bytes is written whole when the row's pitch has room for it (the
// pair's missing second luma repeats the last one), else only the pixel's
// own two bytes.
template <PackedOrder order>
void PackLastPixel(const unsigned char* y, const unsigned char* u, const unsigned char* v,
                   unsigned char* out, bool wholeGroup) {
    if (order == PackedOrder::Uyvy) {
        out[0] = *u;
        out[1] = *y;
        if (wholeGroup) {
            out[2] = *v;
            out[3] = *y;
        }
    } else {
        out[0] = *y;
        out[1] = *u;
        if (wholeGroup) {
            out[2] = *y;
            out[3] = *v;
        }
    }
}

template <PackedOrder order>
void ConvertPacked(const YUVFrameInfo* frame, unsigned char* destination, int pitch, int width,
                   int height) {
    if (!frame || !destination || width <= 0 || height <= 0)
        return;
    const int pairs = width / 2;
    const bool oddWidth = width % 2 != 0;
    const bool wholeLastGroup =
        static_cast<std::int64_t>(pitch) >= 4 * (static_cast<std::int64_t>(pairs) + 1);
    const std::ptrdiff_t lumaStride = frame->nStride[0];
    const std::ptrdiff_t uStride = frame->nStride[1];
    const std::ptrdiff_t vStride = frame->nStride[2];
    int chromaRow = 0;
    for (int r = 0; r < height; ++r) {
        const unsigned char* y = frame->pData[0] + r * lumaStride;
        const unsigned char* u = frame->pData[1] + chromaRow * uStride;
        const unsigned char* v = frame->pData[2] + chromaRow * vStride;
        unsigned char* out = destination + static_cast<std::ptrdiff_t>(r) * pitch;
        PackRow<order>(y, u, v, out, pairs);
        if (oddWidth)
            PackLastPixel<order>(y + 2 * pairs, u + pairs, v + pairs, out + 4 * pairs,
                                 wholeLastGroup);
        // An odd count of rows left, this one included, moves the chroma
        // row on: the last row always ends on the last chroma row.
        if ((height - r) % 2 == 1)
            ++chromaRow;
    }
}

inline void CopyRows(const unsigned char* source, std::ptrdiff_t sourceStride,
                     unsigned char* destination, std::size_t destinationPitch, int rows,
                     std::size_t bytes) {
    // Rows that lie back to back on both sides are one block.
    if (sourceStride >= 0 && static_cast<std::size_t>(sourceStride) == bytes &&
        destinationPitch == bytes) {
        std::memcpy(destination, source, bytes * rows);
        return;
    }
    for (int r = 0; r < rows; ++r)
        std::memcpy(destination + r * destinationPitch, source + r * sourceStride, bytes);
}

} // namespace

void ConvertI420ToUYVY(const YUVFrameInfo* frame, unsigned char* destination0,
                       unsigned char* /*destination1*/, unsigned char* /*destination2*/,
                       int pitch, int width, int height) {
    ConvertPacked<PackedOrder::Uyvy>(frame, destination0, pitch, width, height);
}

void ConvertI420ToYUY2(const YUVFrameInfo* frame, unsigned char* destination0,
                       unsigned char* /*destination1*/, unsigned char* /*destination2*/,
                       int pitch, int width, int height) {
    ConvertPacked<PackedOrder::Yuy2>(frame, destination0, pitch, width, height);
}

void ConvertI420ToYV12(const YUVFrameInfo* frame, unsigned char* destination0,
                       unsigned char* destination1, unsigned char* destination2,
                       int pitch, int width, int height) {
    // The chroma pitch halves the pitch as an unsigned value: a negative one
    // would put the chroma rows gigabytes away.
    if (!frame || pitch < 0 || width <= 0 || height <= 0)
        return;
    const std::size_t lumaPitch = static_cast<unsigned>(pitch);
    const std::size_t chromaPitch = static_cast<unsigned>(pitch) / 2;
    // An odd width's last chroma column too, where the half pitch has room.
    const std::size_t allChroma = static_cast<std::size_t>(width / 2 + width % 2);
    const std::size_t chromaWidth =
        allChroma <= chromaPitch ? allChroma : static_cast<std::size_t>(width / 2);
    const int chromaRows = height / 2;
    if (destination0)
        CopyRows(frame->pData[0], frame->nStride[0], destination0, lumaPitch, height,
                 static_cast<std::size_t>(width));
    if (chromaWidth == 0 || chromaRows == 0)
        return;
    // V goes first in this layout.
    if (destination1)
        CopyRows(frame->pData[2], frame->nStride[2], destination1, chromaPitch, chromaRows,
                 chromaWidth);
    if (destination2)
        CopyRows(frame->pData[1], frame->nStride[1], destination2, chromaPitch, chromaRows,
                 chromaWidth);
}

#include "P10Reduce.h"

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

namespace Framix {

namespace {

// Row r starts at an even byte offset, the halving truncating toward zero
// (negative strides walk upwards). Computed in 64 bits: equal to the signed
// 32-bit product for every plane that fits in memory, and never undefined.
inline const std::uint8_t* RowStart(const std::uint8_t* source, int stride, int row) {
    const std::int64_t product = static_cast<std::int64_t>(row) * stride;
    return source + static_cast<std::ptrdiff_t>(2 * (product / 2));
}

inline std::uint8_t ReduceWord(const std::uint8_t* word) {
    // Byte-wise: rows need not be aligned.
    const unsigned value = word[0] | (static_cast<unsigned>(word[1]) << 8);
    return static_cast<std::uint8_t>(value >> 2);
}

inline void ReduceRowScalar(const std::uint8_t* source, std::size_t count,
                            std::uint8_t* destination) {
    for (; count > 0; --count, source += 2)
        *destination++ = ReduceWord(source);
}

// Bits 2 to 9 of eight words into the low byte of each lane. The mask keeps
// the pack from saturating words above 0x3FF.
inline __m128i ReduceLanes(__m128i words, __m128i lowByte) {
    return _mm_and_si128(_mm_srli_epi16(words, 2), lowByte);
}

void ReduceRowSse2(const std::uint8_t* source, std::size_t count, std::uint8_t* destination) {
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    for (; count >= 32; count -= 32, source += 64, destination += 32) {
        const __m128i* in = reinterpret_cast<const __m128i*>(source);
        const __m128i a = ReduceLanes(_mm_loadu_si128(in + 0), lowByte);
        const __m128i b = ReduceLanes(_mm_loadu_si128(in + 1), lowByte);
        const __m128i c = ReduceLanes(_mm_loadu_si128(in + 2), lowByte);
        const __m128i d = ReduceLanes(_mm_loadu_si128(in + 3), lowByte);
        __m128i* out = reinterpret_cast<__m128i*>(destination);
        _mm_storeu_si128(out + 0, _mm_packus_epi16(a, b));
        _mm_storeu_si128(out + 1, _mm_packus_epi16(c, d));
    }
    if (count >= 16) {
        const __m128i* in = reinterpret_cast<const __m128i*>(source);
        const __m128i a = ReduceLanes(_mm_loadu_si128(in + 0), lowByte);
        const __m128i b = ReduceLanes(_mm_loadu_si128(in + 1), lowByte);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_packus_epi16(a, b));
        count -= 16;
        source += 32;
        destination += 16;
    }
    if (count >= 8) {
        const __m128i a =
            ReduceLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source)), lowByte);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), _mm_packus_epi16(a, a));
        count -= 8;
        source += 16;
        destination += 8;
    }
    // Fewer than eight words left: a wider load would read past the row.
    ReduceRowScalar(source, count, destination);
}

} // namespace

void ReduceP10Plane(const std::uint8_t* source, int stride, int width, int height,
                    std::uint8_t* destination) {
    if (width <= 0 || height <= 0)
        return;
    const std::uint64_t words =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Rows without a gap between them are one long row: no cost per row.
    if (static_cast<std::int64_t>(stride) == 2 * static_cast<std::int64_t>(width) &&
        words <= SIZE_MAX / 2) {
        ReduceRowSse2(source, static_cast<std::size_t>(words), destination);
        return;
    }
    for (int row = 0; row < height; ++row) {
        ReduceRowSse2(RowStart(source, stride, row), static_cast<std::size_t>(width), destination);
        destination += width;
    }
}

void ReduceP10PlaneScalar(const std::uint8_t* source, int stride, int width, int height,
                          std::uint8_t* destination) {
    if (width <= 0 || height <= 0)
        return;
    for (int row = 0; row < height; ++row) {
        ReduceRowScalar(RowStart(source, stride, row), static_cast<std::size_t>(width),
                        destination);
        destination += width;
    }
}

} // namespace Framix

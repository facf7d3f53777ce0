// 10-bit to 8-bit plane reduction: every 16-bit little-endian word becomes
// the byte of its bits 2 to 9 (no saturation). Pure computation: no
// platform headers, builds on any compiler.
#pragma once

#include <cstdint>

namespace Framix {

// Converts height rows of width words. Row r of the source starts at
// source + 2 * ((r * stride) / 2) bytes (stride in bytes, the product in
// signed 32 bits, the start brought down to an even offset); output rows are
// packed width bytes apart. Nothing happens for width or height <= 0.
void ReduceP10Plane(const std::uint8_t* source, int stride, int width, int height,
                    std::uint8_t* destination);

// The plain per-word loop, the reference the fast path must equal.
void ReduceP10PlaneScalar(const std::uint8_t* source, int stride, int width, int height,
                          std::uint8_t* destination);

} // namespace Framix

#include "FloorLog2.h"

namespace Marlox {
namespace Kernix {

int floorLog2(unsigned int value) {
    if (value == 0)
        return 0;
    int result = 31;
    // Narrow by halves: each empty top part moves the value up and the
    // position down by its width.
    for (int width = 16; width > 0; width /= 2) {
        if ((value >> (32 - width)) == 0) {
            value <<= width;
            result -= width;
        }
    }
    return result;
}

} // namespace Kernix
} // namespace Marlox

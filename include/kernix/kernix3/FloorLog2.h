// Integer base-2 logarithm.
#pragma once

namespace Marlox {
namespace Kernix {

// Position of the highest set bit, 0 to 31; 0 for both 0 and 1.
int floorLog2(unsigned int value);

} // namespace Kernix
} // namespace Marlox

// Internal: one layout flag written into both flag records at once.
#pragma once

#include "LogTypes.h"

namespace Marlox {
namespace Kernix {

// Writes the flag into the log core's option record and into the layout's
// flag record, leaving every other byte of either alone.
void setPrintOptionFlag(char PrintOptionFlags::*flag, char value);

} // namespace Kernix
} // namespace Marlox

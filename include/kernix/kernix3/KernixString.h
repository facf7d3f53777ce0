// flex_string: the library's string type. Texts of up to 31 characters are
// held inside the object; longer ones go to the heap.
#pragma once

#include <loki/flex/flex_string.h>

#include <memory>
#include <string>

namespace Marlox {
namespace Kernix {

typedef ::flex_string<char, std::char_traits<char>, std::allocator<char>,
                      SmallStringOpt<AllocatorStringStorage<char, std::allocator<char>>, 31>>
    flex_string;

} // namespace Kernix
} // namespace Marlox

// Internal: appends a log message behind its prefix.
#pragma once

#include <cstdarg>

namespace Marlox {
namespace Kernix {

// Formats the message into buffer[length..size] (the buffer holds size + 1
// bytes) and returns the line's length: size when the message was cut.
// Sets g_lineStart: 1 when cut or when the line ends in "\n".
int appendLogMessage(char* buffer, int length, int size, const char* format, va_list args);

} // namespace Kernix
} // namespace Marlox

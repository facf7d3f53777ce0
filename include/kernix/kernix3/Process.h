// Process launch and the process id.
#pragma once

#include <cstdint>

namespace Marlox {
namespace Kernix {

// Runs the command line as a child process and waits until it has ended.
// The line is run as given: a program path with blanks must be quoted. At
// most 259 characters. 1 for a null command, -1 when the command is too long
// or the child cannot be started (both logged), 0 once the child has ended,
// whatever its exit code.
int systemCall(const char* command);

// The process id in the low 32 bits; the high half is zero.
std::int64_t getCurrentProcessID();

} // namespace Kernix
} // namespace Marlox

// Assertion reporting: the library's internal program errors. A failed
// check writes one line on standard error, logs "custom_abort" at level 4
// and ends the process. None of these functions returns.
#pragma once

namespace Marlox {
namespace Kernix {

// "***** Internal Program Error - assertion (expression) failed in
// function: file(line)" and a line end, then custom_abort().
[[noreturn]] void reportAssertion(const char* expression, const char* function, const char* file,
                                  long line);
// The same with ": message" after the line number.
[[noreturn]] void reportAssertionMessage(const char* expression, const char* message,
                                         const char* function, const char* file, long line);
// Logs "custom_abort" through printInfo, then abort(): exit code 3.
[[noreturn]] void custom_abort();

} // namespace Kernix
} // namespace Marlox

// Checks expression; on failure reports it with the enclosing function's
// signature and the given source file text and line.
#define KERNIX_ASSERT_AT(expression, file, line)                                          \
    ((expression) ? static_cast<void>(0)                                                  \
                  : ::Marlox::Kernix::reportAssertion(#expression, __PRETTY_FUNCTION__, \
                                                      file, line))

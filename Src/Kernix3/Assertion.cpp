#include "Assertion.h"

#include <cstdio>
#include <cstdlib>

#include "PrintLog.h"

namespace Marlox {
namespace Kernix {

void reportAssertion(const char* expression, const char* function, const char* file, long line) {
    fprintf(stderr, "***** Internal Program Error - assertion (%s) failed in %s: %s(%ld)\n",
            expression, function, file, line);
    custom_abort();
}

void reportAssertionMessage(const char* expression, const char* message, const char* function,
                            const char* file, long line) {
    fprintf(stderr, "***** Internal Program Error - assertion (%s) failed in %s: %s(%ld): %s\n",
            expression, function, file, line, message);
    custom_abort();
}

void custom_abort() {
    printInfo("custom_abort");
    fflush(stdout);
    fflush(stderr);
    // In a GUI host the runtime would otherwise show a message box and wait.
    _set_error_mode(_OUT_TO_STDERR);
    abort();
}

} // namespace Kernix
} // namespace Marlox

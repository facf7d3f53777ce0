// CThread: the library's thread class. The static functions below need no
// thread object and can be called from any thread.
#pragma once

namespace Marlox {
namespace Kernix {

class CThread {
public:
    // The operating system's id of the calling thread.
    static int getCurrentThreadID();
    // Suspends the calling thread for that many milliseconds.
    static void sleep(unsigned int milliseconds);
};

} // namespace Kernix
} // namespace Marlox

#include "Thread.h"

#include <windows.h>

namespace Marlox {
namespace Kernix {

int CThread::getCurrentThreadID() {
    return static_cast<int>(GetCurrentThreadId());
}

void CThread::sleep(unsigned int milliseconds) {
    Sleep(milliseconds);
}

} // namespace Kernix
} // namespace Marlox

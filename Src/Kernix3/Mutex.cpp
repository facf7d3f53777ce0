#include "Mutex.h"

#include <windows.h>

namespace Marlox {
namespace Kernix {

CMutex::CMutex() : m_section(new CRITICAL_SECTION) {
    InitializeCriticalSection(m_section);
}

CMutex::~CMutex() {
    DeleteCriticalSection(m_section);
    delete m_section;
    m_section = nullptr;
}

bool CMutex::enter() {
    EnterCriticalSection(m_section);
    return true;
}

bool CMutex::tryEnter() {
    return TryEnterCriticalSection(m_section) != FALSE;
}

bool CMutex::leave() {
    LeaveCriticalSection(m_section);
    return true;
}

CGuard::CGuard(CMutex& mutex) : m_mutex(&mutex) {
    m_mutex->enter();
}

CGuard::~CGuard() {
    m_mutex->leave();
}

} // namespace Kernix
} // namespace Marlox

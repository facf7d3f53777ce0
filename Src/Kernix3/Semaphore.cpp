#include "Semaphore.h"

#include <windows.h>

#include "Assertion.h"

namespace Marlox {
namespace Kernix {

namespace {

const char* const kSourcePath = "Src\\Kernix3\\Semaphore";
const LONG kMaximumCount = 0x7fffffff;

} // namespace

struct SemaphoreInternal {
    HANDLE m_handle;
};

CSemaphore::CSemaphore(int count) : m_internal(new SemaphoreInternal) {
    m_internal->m_handle = CreateSemaphoreA(nullptr, count, kMaximumCount, nullptr);
    KERNIX_ASSERT_AT(m_internal->m_handle, kSourcePath, 82);
}

CSemaphore::~CSemaphore() {
    CloseHandle(m_internal->m_handle);
    delete m_internal;
    m_internal = nullptr;
}

int CSemaphore::pend() {
    KERNIX_ASSERT_AT(m_internal->m_handle, kSourcePath, 187);
    return WaitForSingleObject(m_internal->m_handle, INFINITE) == WAIT_OBJECT_0 ? 0 : -1;
}

int CSemaphore::pend(unsigned int milliseconds) {
    KERNIX_ASSERT_AT(m_internal->m_handle, kSourcePath, 262);
    return WaitForSingleObject(m_internal->m_handle, milliseconds) == WAIT_OBJECT_0 ? 0 : -1;
}

int CSemaphore::tryPend() {
    KERNIX_ASSERT_AT(m_internal->m_handle, kSourcePath, 326);
    return WaitForSingleObject(m_internal->m_handle, 0) == WAIT_OBJECT_0 ? 0 : -1;
}

int CSemaphore::post() {
    return ReleaseSemaphore(m_internal->m_handle, 1, nullptr) ? 0 : -1;
}

} // namespace Kernix
} // namespace Marlox

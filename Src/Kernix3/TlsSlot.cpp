#include "TlsSlot.h"

#include <windows.h>

namespace Marlox {
namespace Kernix {

CTlsSlot::CTlsSlot() : m_index(new std::uint32_t(TlsAlloc())) {}

CTlsSlot::~CTlsSlot() {
    if (isValid())
        TlsFree(*m_index);
    delete m_index;
}

bool CTlsSlot::isValid() const {
    return *m_index != TLS_OUT_OF_INDEXES;
}

bool CTlsSlot::setValue(const void* value) {
    if (!isValid())
        return false;
    return TlsSetValue(*m_index, const_cast<void*>(value)) != FALSE;
}

bool CTlsSlot::getValue(void** out) const {
    if (!isValid())
        return false;
    *out = TlsGetValue(*m_index);
    return true;
}

// Constructed at load in this order, before the library's end, and destroyed
// in the reverse after it (ProcessLifetime.h): every callback sets a slot.
__attribute__((init_priority(101))) static CTlsSlot s_invokeTagSlot;
__attribute__((init_priority(101))) static CTlsSlot s_lastErrorSlot;

bool setInvokeTag(std::uint32_t tag) {
    return s_invokeTagSlot.setValue(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(tag)));
}

std::uint32_t getInvokeTag() {
    void* value = nullptr;
    s_invokeTagSlot.getValue(&value);
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
}

bool setLastErrorCode(int code) {
    return s_lastErrorSlot.setValue(reinterpret_cast<const void*>(static_cast<std::intptr_t>(code)));
}

int getLastErrorCode() {
    void* value = nullptr;
    s_lastErrorSlot.getValue(&value);
    return static_cast<int>(reinterpret_cast<std::intptr_t>(value));
}

} // namespace Kernix
} // namespace Marlox

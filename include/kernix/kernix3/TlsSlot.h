// CTlsSlot: one Windows thread-local storage index, one pointer-sized value
// per thread. Two process-wide slots carry the callback invoke tag and the
// per-thread last-error code.
#pragma once

#include <cstdint>

namespace Marlox {
namespace Kernix {

class CTlsSlot {
public:
    CTlsSlot();     // TlsAlloc; the slot stays invalid when that fails
    ~CTlsSlot();

    bool isValid() const;
    // False when the slot is invalid or the platform refuses the value.
    bool setValue(const void* value);
    // False only when the slot is invalid; *out is then left as it was.
    bool getValue(void** out) const;

    CTlsSlot(const CTlsSlot&) = delete;
    CTlsSlot& operator=(const CTlsSlot&) = delete;

private:
    std::uint32_t* m_index;
};

// The tag a tagged CCallback was last invoked under on this thread (0: none).
bool setInvokeTag(std::uint32_t tag);
std::uint32_t getInvokeTag();

// Failure code left for the caller on this thread; never cleared (0: none).
bool setLastErrorCode(int code);
int getLastErrorCode();

} // namespace Kernix
} // namespace Marlox

// CStringRegistry: one process-wide table of texts by integer key.
//
// Any thread may store a text under a key and read it back. A key holds at
// most one text; storing again replaces it. There is no removal. Negative
// keys and 0 are ordinary keys.
#pragma once

#include <map>
#include <string>

#include "KernixString.h"
#include "Mutex.h"

namespace Marlox {
namespace Kernix {

template <class T> class ProcessInstance;

class CStringRegistry {
public:
    // The process-wide registry, created on first use, destroyed at the
    // library's end (ProcessLifetime.h); null only after that.
    static CStringRegistry* instance();

    // Stores a copy of the text under the key; a null text stores "".
    void setString(int key, const char* text);
    // The text stored under the key, or "" when there is none. The text is
    // the registry's own: it stays valid until the same key is set again.
    const char* getString(int key);

    CStringRegistry(const CStringRegistry&) = delete;
    CStringRegistry& operator=(const CStringRegistry&) = delete;

private:
    friend class ProcessInstance<CStringRegistry>;
    friend flex_string getRegistryStringCopy(int key);
    CStringRegistry() = default;

    CMutex m_mutex;
    std::map<int, std::string> m_strings;

    // Taken under the lock, so that no setString can free it meanwhile.
    flex_string getStringCopy(int key);
};

// The same on the process-wide registry; after the library's end they store
// nothing and find "".
void setRegistryString(int key, const char* text);
void setRegistryString(int key, const flex_string& text);
// Valid until the key is set again; see CStringRegistry::getString.
const char* getRegistryString(int key);
// A copy that stays valid whatever other threads store meanwhile.
flex_string getRegistryStringCopy(int key);

} // namespace Kernix
} // namespace Marlox

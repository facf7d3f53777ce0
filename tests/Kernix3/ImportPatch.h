// Test helper: points one import of this program's import address table at
// a replacement while it lives, so a test can count the platform calls
// that the library makes.
#pragma once

#include <windows.h>

#include <cstring>

class ImportPatch {
public:
    ImportPatch(const char* dll, const char* function, void* replacement) {
        BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
        for (; imports.VirtualAddress && entry->Name; ++entry) {
            if (_stricmp(reinterpret_cast<char*>(base + entry->Name), dll) != 0)
                continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) == 0) {
                    m_slot = reinterpret_cast<void**>(&slots->u1.Function);
                    m_original = write(replacement);
                    return;
                }
            }
        }
    }
    ~ImportPatch() {
        if (m_slot)
            write(m_original);
    }
    bool patched() const { return m_slot != nullptr; }
    void* original() const { return m_original; }

    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

private:
    void* write(void* value) {
        DWORD old;
        VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &old);
        void* previous = *m_slot;
        *m_slot = value;
        VirtualProtect(m_slot, sizeof(void*), old, &old);
        return previous;
    }

    void** m_slot = nullptr;
    void* m_original = nullptr;
};

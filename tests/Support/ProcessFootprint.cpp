#include "ProcessFootprint.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <string>

namespace {

SIZE_T privateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* at = nullptr; VirtualQuery(at, &info, sizeof(info)) == sizeof(info);) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

// Handle values are tried from the lowest up. A new handle takes a free
// value low in the table, so the search ends after 1024 free values in a
// row: a few milliseconds, where the whole range takes a quarter of a
// second under Wine. (The system's handle list would be one call, but asking
// Wine 8 for it while other programs start can bring its wineserver down.)
void countHandles(ProcessFootprint* f) {
    typedef NTSTATUS(NTAPI * QueryObject)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    static const QueryObject query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    const int kFreeInARow = 1024;
    int free = 0;
    for (ULONG_PTR value = 4; value < 0x10000 && free < kFreeInARow; value += 4) {
        HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags)) {
            ++free;
            continue;
        }
        free = 0;
        ++f->handles;
        union {
            PUBLIC_OBJECT_TYPE_INFORMATION info;
            unsigned char bytes[512];
        } type = {};
        if (!query || query(handle, ObjectTypeInformation, &type, sizeof(type), nullptr) < 0 ||
            !type.info.TypeName.Buffer)
            continue;
        std::wstring name(type.info.TypeName.Buffer, type.info.TypeName.Length / 2);
        if (name == L"Event")
            ++f->events;
        else if (name == L"Thread")
            ++f->threadHandles;
    }
}

DWORD threadCount() {
    DWORD threads = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++threads;
    CloseHandle(snapshot);
    return threads;
}

} // namespace

ProcessFootprint processFootprint() {
    ProcessFootprint f;
    f.privateBytes = privateBytes();
    countHandles(&f);
    f.threads = threadCount();
    f.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    f.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    return f;
}

testing::AssertionResult grewAtMost(const char* what, long long before, long long after,
                                    long long allowed) {
    if (before == 0 && after == 0) {
        std::printf("%s: not measured (the platform gives no count)\n", what);
        return testing::AssertionSuccess();
    }
    if (after - before <= allowed)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << what << ": " << before << " -> " << after << ", more than "
                                       << allowed << " added";
}

/* A stand-in shader compiler library planted beside a host: whoever loads
 * it leaves a marker file next to it, and it compiles nothing. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)reserved;
    /* Thread notifications and unloading arrive here too; testing for process attach ties the
       marker to the load itself. */
    if (reason == DLL_PROCESS_ATTACH) {
        /* A path of at most 259 characters, the 7 of the suffix and the terminating zero make 267
           bytes, which the extra 16 leave room for. */
        char path[MAX_PATH + 16];
        DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
        /* Zero means no name was given, and MAX_PATH that it was cut short; a marker beside a cut
           name would land elsewhere. */
        if (length > 0 && length < MAX_PATH) {
            lstrcatA(path, ".loaded");
            HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, NULL);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
        }
    }
    return TRUE;
}

__declspec(dllexport) HRESULT WINAPI D3DCompile(const void* data, SIZE_T size, const char* name,
                                                const void* defines, void* include,
                                                const char* entry, const char* target,
                                                UINT flags1, UINT flags2, void** code,
                                                void** errors) {
    (void)data; (void)size; (void)name; (void)defines; (void)include; (void)entry;
    (void)target; (void)flags1; (void)flags2; (void)errors;
    if (code)
        *code = NULL;
    return E_FAIL;
}

__declspec(dllexport) int WINAPI FramixPlantedMarker(void) {
    return 1;
}

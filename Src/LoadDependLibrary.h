// Keeps the render module's own handle and loads libraries that lie beside
// the module's file.
#pragma once

#include <windows.h>

// The render module's handle: null until process attach stores it.
extern HMODULE g_hModule;

class CLoadDependLibrary {
public:
    virtual ~CLoadDependLibrary() {}

    // Stores the handle; always 1.
    static int SetModule(HMODULE module);
    // Loads name from the module's folder (full path, lower-case ".dll"
    // only). Null before SetModule, when the module's folder is unknown or
    // when folder and name do not fit in 1023 characters.
    static HMODULE Load(const char* name);
};

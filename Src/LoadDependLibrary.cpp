#include "LoadDependLibrary.h"

#include <cstring>

#include "TamoSystem.h"

HMODULE g_hModule = nullptr;

int CLoadDependLibrary::SetModule(HMODULE module) {
    g_hModule = module;
    return 1;
}

HMODULE CLoadDependLibrary::Load(const char* name) {
    if (!g_hModule || !name || !*name)
        return nullptr;
    char path[1024];
    CTamoSystem::GetModulePath(g_hModule, path, sizeof(path));
    // Without a real folder the name would be searched for, the current
    // folder included: load nothing instead.
    std::size_t folder = std::strlen(path);
    if (folder == 0 || std::strcmp(path, "./") == 0)
        return nullptr;
    // A cut path names some other file.
    if (folder + std::strlen(name) > sizeof(path) - 1)
        return nullptr;
    std::strcpy(path + folder, name);
    return CTamoSystem::LoadLibrary(path);
}

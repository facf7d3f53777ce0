// Paths that the build passes to the tests, as the Windows side sees them,
// and the folder of the running program.
#pragma once

#include <windows.h>

#include <string>

// Build paths come as Unix paths; Wine shows the root as drive Z:.
inline std::string dosPath(std::string path) {
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The folder of this program, ending in a backslash.
inline std::string ownFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string text(path);
    return text.substr(0, text.find_last_of("\\/") + 1);
}

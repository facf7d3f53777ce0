// Paths that the build passes to the tests, as the Windows side sees them.
#pragma once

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

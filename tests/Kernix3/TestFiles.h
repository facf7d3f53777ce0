// File helpers shared by the log tests.
#pragma once

#include <cstdio>
#include <string>

namespace TestFiles {

// The whole file as bytes; "<missing>" when it cannot be opened.
inline std::string readFile(const std::string& path) {
    std::string content;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "<missing>";
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, count);
    std::fclose(file);
    return content;
}

} // namespace TestFiles

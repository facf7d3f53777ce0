// A folder of the test's own under the temporary folder, removed with
// everything in it when the object goes.
#pragma once

#include <windows.h>

#include <string>

// Removes the folder (ending in a backslash) with everything in it.
inline void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(folder + name + "\\");
            else
                DeleteFileA((folder + name).c_str());
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

class TempFolder {
public:
    // name may hold blanks; the process id keeps parallel runs apart.
    explicit TempFolder(const std::string& name) {
        char base[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, base);
        m_path = std::string(base) + name + " " + std::to_string(GetCurrentProcessId()) + "\\";
        removeTree(m_path);
        CreateDirectoryA(m_path.c_str(), nullptr);
    }
    ~TempFolder() { removeTree(m_path); }

    // Ends in a backslash.
    const std::string& path() const { return m_path; }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

private:
    std::string m_path;
};

// CFileFind: walks the entries of a folder that match a pattern, a folder
// path followed by a name with wildcards ("logs\\*", "C:\\logs\\x?.log").
// Each findFile asks getFileSystem for the file system of its pattern and
// keeps it until the search ends, so a search that began on a hooked file
// system ends on it even if the hook table changes meanwhile.
//
// The entries are the file system's, in its order; the runtime's also lists
// "." and ".." in a folder. Name, path, length and attribute queries read
// the entry that the last successful findFile or findNextFile delivered.
//
// CFileFindLite: the same without virtual operations; names and paths come
// as the library string. A search object is used by one thread at a time
// and is never copied.
#pragma once

#include <cstdint>
#include <string>

#include "KernixString.h"

namespace Marlox {
namespace Kernix {

struct FileFindInternal;

class CFileFind {
public:
    CFileFind();
    // Closes an open search through its file system.
    virtual ~CFileFind();

    // Ends an open search, then starts one on pattern (null counts as
    // empty): true when a first entry was found.
    virtual bool findFile(const char* pattern);
    // True when a further entry was found; false at the end, on an error and
    // with no search open.
    virtual bool findNextFile();
    // Ends the open search, if any.
    virtual void close();
    // The low 32 bits of the entry's size.
    virtual std::uint32_t getLength();
    virtual std::string getFileName();
    // The pattern up to and including its last '/' or '\\', then the name.
    virtual std::string getFilePath();
    virtual bool isReadOnly();   // attribute 0x01
    virtual bool isDirectory();  // attribute 0x10
    virtual bool isHidden();     // attribute 0x02
    // No attribute bit at all: an archive-only entry (0x20) is not normal.
    virtual bool isNormal();

    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

private:
    FileFindInternal* m_internal;
};

class CFileFindLite {
public:
    CFileFindLite();
    ~CFileFindLite();

    bool findFile(const char* pattern);
    bool findNextFile();
    void close();
    std::uint32_t getLength();
    flex_string getFileName();
    flex_string getFilePath();
    bool isReadOnly();
    bool isDirectory();
    bool isHidden();
    bool isNormal();

    CFileFindLite(const CFileFindLite&) = delete;
    CFileFindLite& operator=(const CFileFindLite&) = delete;

private:
    FileFindInternal* m_internal;
};

} // namespace Kernix
} // namespace Marlox

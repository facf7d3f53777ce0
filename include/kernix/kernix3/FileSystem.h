// The file-system layer: every file and directory access of the library goes
// through IFileSystem. FileDefaultOpt maps it onto the standard runtime; one
// process-wide instance of it is the default file system. A table of path
// prefixes (hookFileSystem) routes the paths that begin with a prefix to a
// file system of the application's own.
//
// The hook table has no lock: install and remove hooks while no other thread
// opens files, runs path operations or searches directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Marlox {
namespace Kernix {

// What findfirst, findnext and stat fill in.
struct FileInfo {
    // find: the entry's name, without its folder; stat: the path as given.
    // At most 259 characters, always followed by a NUL.
    char name[260];
    // find: attribute bits (0x01 read-only, 0x02 hidden, 0x04 system,
    // 0x10 directory, 0x20 archive); stat: mode bits (0x4000 directory,
    // 0x8000 regular file, permission bits).
    std::uint16_t attrib;
    // Seconds since 1970-01-01 00:00:00 UTC.
    std::int64_t createTime;
    std::int64_t accessTime;
    std::int64_t writeTime;
    // find delivers 32 bits of it, stat all 64.
    std::uint64_t size;
};

// Streams pass as untyped pointers; the file classes also hand them to the
// runtime's buffering and descriptor functions, so a file system whose files
// are used that way returns runtime streams. A search handle of -1 means
// that no search is open.
class IFileSystem {
public:
    virtual ~IFileSystem();

    // Stream or null.
    virtual void* fopen(const char* path, const char* mode) = 0;
    // The stream functions: results as the runtime's of the same name.
    virtual int fclose(void* stream) = 0;
    virtual std::size_t fread(void* buffer, std::size_t size, std::size_t count,
                              void* stream) = 0;
    virtual std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count,
                               void* stream) = 0;
    virtual int fflush(void* stream) = 0;
    // origin 0 start, 1 current, 2 end; 0 on success.
    virtual int fseek(void* stream, std::int32_t offset, int origin) = 0;
    // -1 on error.
    virtual std::int32_t ftell(void* stream) = 0;
    // The buffer, or null at the end or on error.
    virtual char* fgets(char* buffer, int size, void* stream) = 0;
    // Negative on error.
    virtual int fputs(const char* text, void* stream) = 0;

    // Path operations: 0 on success.
    virtual int rename(const char* oldPath, const char* newPath) = 0;
    virtual int remove(const char* path) = 0;

    // Directory search: a handle, or -1 when nothing was found; info is
    // filled only on success.
    virtual std::int32_t findfirst(const char* pattern, FileInfo* info) = 0;
    // 0, or -1 when there is no further entry or on error.
    virtual int findnext(std::int32_t handle, FileInfo* info) = 0;
    virtual int findclose(std::int32_t handle) = 0;

    virtual int mkdir(const char* path) = 0;
    virtual int rmdir(const char* path) = 0;
    // Bytes free for the caller, total bytes, total free bytes: 0, or -1.
    virtual int getDiskSpace(const char* directory, std::uint64_t* freeToCaller,
                             std::uint64_t* totalBytes, std::uint64_t* totalFree) = 0;
    // mode as the runtime's: 0 exists, 2 write, 4 read, 6 both. 0 when allowed.
    virtual int access(const char* path, int mode) = 0;
    // 0, else the runtime's non-zero result with info untouched.
    virtual int stat(const char* path, FileInfo* info) = 0;

    // Unbuffered write on a descriptor: bytes written, or -1. Does nothing
    // and returns 0 unless overridden.
    virtual int write(int descriptor, const void* buffer, std::uint32_t length);
    // 64-bit positioning; -1 unless overridden.
    virtual int fseek64(void* stream, std::int64_t offset, int origin);
    virtual std::int64_t ftell64(void* stream);
};

// The standard runtime's files. Keeps no state between calls.
class FileDefaultOpt : public IFileSystem {
public:
    // Opens the descriptor with the flags of openFlags(mode), permission to
    // read and write a file it creates and no sharing restriction, then the
    // stream with streamMode(mode), fully buffered in 16384 bytes. A null or
    // empty mode is an assertion.
    void* fopen(const char* path, const char* mode) override;
    int fclose(void* stream) override;
    std::size_t fread(void* buffer, std::size_t size, std::size_t count, void* stream) override;
    std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count,
                       void* stream) override;
    int fflush(void* stream) override;
    int fseek(void* stream, std::int32_t offset, int origin) override;
    std::int32_t ftell(void* stream) override;
    char* fgets(char* buffer, int size, void* stream) override;
    int fputs(const char* text, void* stream) override;
    int rename(const char* oldPath, const char* newPath) override;
    int remove(const char* path) override;
    // A null or empty pattern finds nothing. Folders list "." and "..".
    std::int32_t findfirst(const char* pattern, FileInfo* info) override;
    int findnext(std::int32_t handle, FileInfo* info) override;
    int findclose(std::int32_t handle) override;
    int mkdir(const char* path) override;
    int rmdir(const char* path) override;
    int getDiskSpace(const char* directory, std::uint64_t* freeToCaller,
                     std::uint64_t* totalBytes, std::uint64_t* totalFree) override;
    int access(const char* path, int mode) override;
    int stat(const char* path, FileInfo* info) override;
    // Not offered by this file system: -1.
    int write(int descriptor, const void* buffer, std::uint32_t length) override;
    int fseek64(void* stream, std::int64_t offset, int origin) override;
    std::int64_t ftell64(void* stream) override;

    // The descriptor flags for a mode text: each of the letters r, w, +, a,
    // b and e counts wherever and however often it stands; "rb" 0x8000,
    // "wb" 0x8301, "ab" 0x8109, "rb+" 0x8002, "wb+" 0x8302, "ab+" 0x810A,
    // "e" adds 0x0080 (no inheritance). No text-mode flag: without "b" the
    // runtime's default translation applies. "d" adds nothing.
    static int openFlags(const char* mode);
    // The mode text for the stream: mode without its first "e" and then its
    // first "d".
    static std::string streamMode(const char* mode);
};

// Routes the paths that begin with prefix (its first 255 characters) to fs,
// in the lowest free entry of 31; a full table takes nothing. A null fs
// removes the first hook whose stored prefix equals prefix's first 255
// characters. fs stays the caller's and must outlive its entry. A null
// prefix counts as empty; a hook with an empty prefix is never chosen.
// Every call logs a level-4 note first.
void hookFileSystem(const char* prefix, IFileSystem* fs);

// The file system for path: the lowest hook whose whole prefix begins the
// path (not the longest one), else the default one. Never null; a null path
// counts as empty.
IFileSystem* getFileSystem(const char* path);

// The process-wide FileDefaultOpt, created on first use and, as it owns
// nothing, never destroyed (ProcessLifetime.h). Never null.
IFileSystem* getDefaultFileSystem();

} // namespace Kernix
} // namespace Marlox

// CFile: a file object over a stream of the file-system interface, with its
// own 32-bit account of the position and the length; files of 2 GiB and
// more belong to CLfsFile. The file system is chosen by the path at open
// (getFileSystem), so a hooked prefix serves every file opened under it; a
// closed object holds the default file system.
//
// Beside it stand static path operations, each on the file system chosen by
// its (first) path, true exactly when that file system reported 0.
#pragma once

#include <cstdint>

#include "FileSystem.h"

namespace Marlox {
namespace Kernix {

struct FileInternal;

class CFile {
public:
    // open flags: one access value in the low 4 bits, then option bits.
    enum : std::uint32_t {
        modeRead = 0,                 // "rb"
        modeWrite = 1,                // "wb", with modeAppend "ab"
        modeReadWrite = 2,            // "rb+"; with modeCreate "wb+", both "ab+"
        modeAccessMask = 0xF,
        modeNoInherit = 0x80,         // appends "e": not inherited by children
        modeCreate = 0x1000,          // see above; without modeAppend the length starts at 0
        modeAppend = 0x2000,
        modeLetterD = 0x10000,        // appends "d", for file systems that read it
    };

    CFile();
    virtual ~CFile();

    // Closes what is open first. False on an invalid access value (logged),
    // a null path, or when the file system makes no stream (not logged).
    virtual bool open(const char* path, std::uint32_t dwFlags);
    // Frees the load buffer too; nothing at all while closed.
    virtual void close();
    // The whole file in a buffer that the object owns until the next close,
    // unload, open or destruction; the file stays open. While a buffer is
    // held it is returned again whatever the path. Null for a missing or
    // empty file (an empty one stays open), for a file past 2147483647 bytes
    // (CLfsFile's; it stays open too) and for a short read (unloaded).
    virtual unsigned char* load(const char* path);
    virtual void unload();

    // Stream operations; a closed object gives -1 (read, write, directWrite,
    // puts), 0 (seek, getPosition, getLength) or null (gets).
    virtual int read(void* buffer, std::uint32_t count);
    // A short write is logged; the count written is returned.
    virtual int write(const void* buffer, std::uint32_t count);
    virtual void flush();
    // from: 0 start, 1 current, 2 end; any other value gives 0 and does
    // nothing. The new position, 0 on failure. A seek to the position held
    // makes no call while nothing was read or written since the last real
    // positioning; one relative to the end always calls.
    virtual std::uint32_t seek(std::int32_t offset, std::uint32_t from);
    virtual std::uint32_t getPosition() const;
    // Measured by seeking to the end and back while the held length is 0.
    // A file of 4 GiB or more is held as 4294967295, never as a cut size.
    virtual std::uint32_t getLength();
    virtual char* gets(char* buffer, std::int32_t size);
    // The text's length, -1 on failure.
    virtual int puts(const char* text);
    virtual bool isOpen() const;
    // IFileSystem::write on the stream's descriptor, past the stream buffer.
    virtual int directWrite(const void* buffer, std::uint32_t count);
    // The runtime's setvbuf on the stream itself; failures are logged.
    virtual bool setvbuf(char* buffer, int mode, unsigned int size);
    // Not supported on this platform: logged, false.
    virtual bool fallocate(int mode, std::int64_t offset, std::int64_t length);
    virtual bool fstat(void* record);
    virtual bool reserved1();
    virtual bool reserved2();

    static bool rename(const char* from, const char* to);   // file system of `from`
    static bool remove(const char* path);
    static bool mkdir(const char* path);
    static bool rmdir(const char* path);
    static bool getDiskSpace(const char* path, std::uint64_t* availableBytes,
                             std::uint64_t* totalBytes, std::uint64_t* freeBytes);
    static bool access(const char* path, int mode);
    static bool stat(const char* path, FileInfo* info);
    // Makes every folder of the path, '/' or '\\' separated; a separator at
    // the end is dropped. The result of the last mkdir: false when the
    // whole path already exists.
    static bool mkdirAll(const char* path);
    // Removes everything inside the folder (path, path/ or path/*), depth
    // first, and with removeSelf the folder itself. Links and other
    // reparse points (attribute 0x400) are left alone: nothing below them
    // is searched or removed. True only when nothing remained.
    static bool removeAll(const char* path, bool removeSelf);

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

private:
    FileInternal* m_internal;
};

} // namespace Kernix
} // namespace Marlox

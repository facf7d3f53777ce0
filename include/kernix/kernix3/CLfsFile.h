// CLfsFile: the 64-bit twin of CFile. The same operations in the same
// order, with 64-bit length and position, positioning through the file
// system's 64-bit seek and tell, and reads and writes of any size split
// into calls of at most 2147483647 bytes. What is not said here is as in
// CFile.h.
#pragma once

#include <cstdint>

#include "CFile.h"

namespace Marlox {
namespace Kernix {

struct LfsFileInternal;

class CLfsFile {
public:
    // The flags of CFile::open; CFile::modeLetterD has no effect here.
    enum : std::uint32_t {
        modeRead = CFile::modeRead,
        modeWrite = CFile::modeWrite,
        modeReadWrite = CFile::modeReadWrite,
        modeNoInherit = CFile::modeNoInherit,
        modeCreate = CFile::modeCreate,
        modeAppend = CFile::modeAppend,
    };

    static constexpr std::uint32_t kMaxChunk = 2147483647;

    CLfsFile();
    virtual ~CLfsFile();

    virtual bool open(const char* path, std::uint32_t dwFlags);
    virtual void close();
    // As CFile::load; a file of 4 GiB or more cannot be one block in this
    // process: null before anything is allocated, the file stays open.
    virtual unsigned char* load(const char* path);
    virtual void unload();

    // Chunked. A chunk that moves 0 bytes is logged and ends the transfer;
    // the total moved is returned (-1 while closed).
    virtual std::int64_t read(void* buffer, std::uint64_t count);
    virtual std::int64_t write(const void* buffer, std::uint64_t count);
    virtual void flush();
    virtual std::uint64_t seek(std::int64_t offset, std::uint32_t from);
    virtual std::uint64_t getPosition() const;
    virtual std::uint64_t getLength();
    // A size above 2147483647 is logged and gives null; one below the
    // smallest int reaches the file system as that smallest int.
    virtual char* gets(char* buffer, std::int64_t size);
    // The file system's own fputs result; -1 while closed.
    virtual std::int64_t puts(const char* text);
    virtual bool isOpen() const;
    virtual std::int64_t directWrite(const void* buffer, std::uint32_t count);
    virtual bool setvbuf(char* buffer, int mode, unsigned int size);
    virtual bool fallocate(int mode, std::int64_t offset, std::int64_t length);
    virtual bool fstat(void* record);
    virtual bool reserved1();
    virtual bool reserved2();

    static bool rename(const char* from, const char* to);
    static bool remove(const char* path);
    static bool mkdir(const char* path);
    static bool rmdir(const char* path);
    static bool getDiskSpace(const char* path, std::uint64_t* availableBytes,
                             std::uint64_t* totalBytes, std::uint64_t* freeBytes);
    static bool access(const char* path, int mode);
    static bool stat(const char* path, FileInfo* info);

    CLfsFile(const CLfsFile&) = delete;
    CLfsFile& operator=(const CLfsFile&) = delete;

private:
    LfsFileInternal* m_internal;
};

} // namespace Kernix
} // namespace Marlox

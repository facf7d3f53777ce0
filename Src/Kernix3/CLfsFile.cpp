#include "CLfsFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Assertion.h"
#include "FileRecord.h"
#include "PrintLog.h"

namespace Marlox {
namespace Kernix {

struct LfsFileInternal : FileRecord<std::uint64_t> {};

namespace {

const char kSourceFile[] = "Src\\Kernix3\\CLfsFile";

// One block of a 32-bit process holds less than 4 GiB.
const std::uint64_t kLoadLimit = 0x100000000ULL;

// Moves count bytes between the buffer and the stream in calls of at most
// kMaxChunk. A call that moves nothing is logged and ends the loop, as does
// one that claims more than it was asked. The total moved.
std::uint64_t transferChunked(const CLfsFile* self, LfsFileInternal* file, unsigned char* buffer,
                              std::uint64_t count, bool writing) {
    file->m_positioned = false;
    std::uint64_t total = 0;
    while (total < count) {
        const std::uint64_t rest = count - total;
        const std::size_t chunk = rest < CLfsFile::kMaxChunk ? static_cast<std::size_t>(rest)
                                                             : CLfsFile::kMaxChunk;
        const std::size_t moved = writing
                                      ? file->m_opt->fwrite(buffer + total, 1, chunk, file->m_file)
                                      : file->m_opt->fread(buffer + total, 1, chunk, file->m_file);
        if (moved == 0) {
            logWarn(writing ? "this:%p fwrite get error, total:%jd has write:%jd, expected:%zu "
                              "return actuallen:%zu, errno:%d, errmsg:%s\n"
                            : "this:%p fread get error, total:%jd has read:%jd, expected:%zu "
                              "return actuallen:%zu, errno:%d, errmsg:%s\n",
                    static_cast<const void*>(self), static_cast<std::intmax_t>(count),
                    static_cast<std::intmax_t>(total), chunk, moved, errno, std::strerror(errno));
            break;
        }
        if (moved > chunk)
            break;
        total += moved;
    }
    return total;
}

} // namespace

CLfsFile::CLfsFile() : m_internal(new LfsFileInternal) {
    m_internal->m_opt = getDefaultFileSystem();
}

CLfsFile::~CLfsFile() {
    if (m_internal->m_file)
        CLfsFile::close();
    if (m_internal->m_buffer)
        CLfsFile::unload();
    delete m_internal;
}

bool CLfsFile::open(const char* path, std::uint32_t dwFlags) {
    if (m_internal->m_file)
        close();
    if (m_internal->m_buffer)
        unload();
    if (!path)
        return false;
    m_internal->m_opt = getFileSystem(path);
    if (!m_internal->m_opt)
        reportAssertion("m_internal->m_opt", __PRETTY_FUNCTION__, kSourceFile, __LINE__);

    char mode[8];
    if (!fileModeText(dwFlags, false, mode)) {
        logError("this:%p CLfsFile::open() dwFlags:%d is invalid\n", static_cast<void*>(this),
                 static_cast<int>(dwFlags));
        return false;
    }
    return m_internal->open(path, mode, dwFlags);
}

void CLfsFile::close() {
    m_internal->close();
}

unsigned char* CLfsFile::load(const char* path) {
    auto warn = [this](std::uint64_t length, std::int64_t result) {
        logWarn("this:%p CLfsFile::load() length:%ju, ret:%jd, errmsg:%s\n",
                static_cast<void*>(this), static_cast<std::uintmax_t>(length),
                static_cast<std::intmax_t>(result), std::strerror(errno));
    };
    return loadFile(*this, *m_internal, path, kLoadLimit, warn);
}

void CLfsFile::unload() {
    close();
    m_internal->freeBuffer();
}

std::int64_t CLfsFile::read(void* buffer, std::uint64_t count) {
    if (!m_internal->m_file)
        return -1;
    const std::uint64_t total =
        transferChunked(this, m_internal, static_cast<unsigned char*>(buffer), count, false);
    m_internal->m_position += total;
    return static_cast<std::int64_t>(total);
}

std::int64_t CLfsFile::write(const void* buffer, std::uint64_t count) {
    if (!m_internal->m_file)
        return -1;
    // Only read from: the same loop serves both directions.
    unsigned char* bytes = static_cast<unsigned char*>(const_cast<void*>(buffer));
    const std::uint64_t total = transferChunked(this, m_internal, bytes, count, true);
    m_internal->m_position = m_internal->tell();
    m_internal->raiseLength();
    return static_cast<std::int64_t>(total);
}

void CLfsFile::flush() {
    m_internal->flush();
}

std::uint64_t CLfsFile::seek(std::int64_t offset, std::uint32_t from) {
    return m_internal->seek(offset, from);
}

std::uint64_t CLfsFile::getPosition() const {
    return m_internal->m_file ? m_internal->m_position : 0;
}

std::uint64_t CLfsFile::getLength() {
    if (!m_internal->m_file)
        return 0;
    if (m_internal->m_length == 0) {
        const std::uint64_t position = getPosition();
        m_internal->m_length = seek(0, 2);
        seek(static_cast<std::int64_t>(position), 0);
    }
    return m_internal->m_length;
}

char* CLfsFile::gets(char* buffer, std::int64_t size) {
    if (!m_internal->m_file)
        return nullptr;
    if (size > kMaxChunk) {
        logWarn("this:%p Bytes need to be seeked has been over the _MAX_INT_VALUE.\n",
                static_cast<void*>(this));
        return nullptr;
    }
    // Cut to 32 bits, a size below the smallest int could turn positive.
    const std::int64_t smallest = std::numeric_limits<int>::min();
    return m_internal->gets(buffer, static_cast<int>(size < smallest ? smallest : size));
}

std::int64_t CLfsFile::puts(const char* text) {
    return m_internal->m_file ? m_internal->puts(text) : -1;
}

bool CLfsFile::isOpen() const {
    return m_internal->m_file != nullptr;
}

std::int64_t CLfsFile::directWrite(const void* buffer, std::uint32_t count) {
    return m_internal->m_file ? m_internal->directWrite(buffer, count) : -1;
}

bool CLfsFile::setvbuf(char* buffer, int mode, unsigned int size) {
    return setFileBuffer(m_internal->m_file, buffer, mode, size);
}

bool CLfsFile::fallocate(int, std::int64_t, std::int64_t) {
    logError("this platform CLfsFile::fallocate not support.\n");
    return false;
}

bool CLfsFile::fstat(void*) {
    logError("this platform CLfsFile::fstat not support.\n");
    return false;
}

bool CLfsFile::reserved1() {
    return false;
}

bool CLfsFile::reserved2() {
    return false;
}

bool CLfsFile::rename(const char* from, const char* to) {
    return CFile::rename(from, to);
}

bool CLfsFile::remove(const char* path) {
    return CFile::remove(path);
}

bool CLfsFile::mkdir(const char* path) {
    return CFile::mkdir(path);
}

bool CLfsFile::rmdir(const char* path) {
    return CFile::rmdir(path);
}

bool CLfsFile::getDiskSpace(const char* path, std::uint64_t* availableBytes,
                            std::uint64_t* totalBytes, std::uint64_t* freeBytes) {
    return CFile::getDiskSpace(path, availableBytes, totalBytes, freeBytes);
}

bool CLfsFile::access(const char* path, int mode) {
    return CFile::access(path, mode);
}

bool CLfsFile::stat(const char* path, FileInfo* info) {
    return CFile::stat(path, info);
}

} // namespace Kernix
} // namespace Marlox

#include "CLfsFile.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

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

std::uint64_t tellOf(LfsFileInternal* file) {
    const std::int64_t position = file->m_opt->ftell64(file->m_file);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

// Moves count bytes in calls of at most kMaxChunk through step (the file
// system's fread or fwrite); a call that moves nothing is logged by
// complain and ends the loop, as does one that claims more than it was
// asked. The total moved.
template <typename Step, typename Complain>
std::uint64_t transferChunked(std::uint64_t count, Step step, Complain complain) {
    std::uint64_t total = 0;
    while (total < count) {
        const std::uint64_t rest = count - total;
        const std::size_t chunk = rest < CLfsFile::kMaxChunk ? static_cast<std::size_t>(rest)
                                                             : CLfsFile::kMaxChunk;
        const std::size_t moved = step(total, chunk);
        if (moved == 0) {
            complain(total, chunk, moved);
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
    void* stream = m_internal->m_opt->fopen(path, mode);
    if (!stream)
        return false;
    m_internal->opened(stream);
    m_internal->m_position = tellOf(m_internal);
    if (!fileModeStartsEmpty(dwFlags)) {
        FileInfo info = {};
        if (m_internal->m_opt->stat(path, &info) == 0)
            m_internal->m_length = info.size;
    }
    return true;
}

void CLfsFile::close() {
    if (m_internal->m_file)
        m_internal->close();
}

unsigned char* CLfsFile::load(const char* path) {
    if (m_internal->m_buffer)
        return m_internal->m_buffer;
    if (!open(path, modeAppend))
        return nullptr;
    if (m_internal->m_length == 0) {
        m_internal->m_length = seek(0, 2);
        seek(0, 0);
    }
    const std::uint64_t length = m_internal->m_length;
    if (length == 0 || length >= kLoadLimit)
        return nullptr;
    m_internal->m_buffer = new unsigned char[static_cast<std::size_t>(length)];
    seek(0, 0);
    const std::int64_t result = read(m_internal->m_buffer, length);
    if (static_cast<std::uint64_t>(result) == length)
        return m_internal->m_buffer;
    logWarn("this:%p CLfsFile::load() length:%ju, ret:%jd, errmsg:%s\n", static_cast<void*>(this),
            static_cast<std::uintmax_t>(length), static_cast<std::intmax_t>(result),
            std::strerror(errno));
    unload();
    return nullptr;
}

void CLfsFile::unload() {
    close();
    m_internal->freeBuffer();
}

std::int64_t CLfsFile::read(void* buffer, std::uint64_t count) {
    if (!m_internal->m_file)
        return -1;
    m_internal->m_positioned = false;
    LfsFileInternal* file = m_internal;
    const std::uint64_t total = transferChunked(
        count,
        [file, buffer](std::uint64_t at, std::size_t chunk) {
            return file->m_opt->fread(static_cast<unsigned char*>(buffer) + at, 1, chunk,
                                      file->m_file);
        },
        [this, count](std::uint64_t at, std::size_t chunk, std::size_t moved) {
            logWarn("this:%p fread get error, total:%jd has read:%jd, expected:%zu return "
                    "actuallen:%zu, errno:%d, errmsg:%s\n",
                    static_cast<void*>(this), static_cast<std::intmax_t>(count),
                    static_cast<std::intmax_t>(at), chunk, moved, errno, std::strerror(errno));
        });
    m_internal->m_position += total;
    return static_cast<std::int64_t>(total);
}

std::int64_t CLfsFile::write(const void* buffer, std::uint64_t count) {
    if (!m_internal->m_file)
        return -1;
    m_internal->m_positioned = false;
    LfsFileInternal* file = m_internal;
    const std::uint64_t total = transferChunked(
        count,
        [file, buffer](std::uint64_t at, std::size_t chunk) {
            return file->m_opt->fwrite(static_cast<const unsigned char*>(buffer) + at, 1, chunk,
                                       file->m_file);
        },
        [this, count](std::uint64_t at, std::size_t chunk, std::size_t moved) {
            logWarn("this:%p fwrite get error, total:%jd has write:%jd, expected:%zu return "
                    "actuallen:%zu, errno:%d, errmsg:%s\n",
                    static_cast<void*>(this), static_cast<std::intmax_t>(count),
                    static_cast<std::intmax_t>(at), chunk, moved, errno, std::strerror(errno));
        });
    m_internal->m_position = tellOf(m_internal);
    m_internal->raiseLength();
    return static_cast<std::int64_t>(total);
}

void CLfsFile::flush() {
    if (!m_internal->m_file)
        return;
    m_internal->m_opt->fflush(m_internal->m_file);
    m_internal->m_position = tellOf(m_internal);
    m_internal->raiseLength();
}

std::uint64_t CLfsFile::seek(std::int64_t offset, std::uint32_t from) {
    std::uint64_t target;
    bool saved;
    if (!m_internal->seekTarget(static_cast<std::uint64_t>(offset), from, &target, &saved))
        return 0;
    if (saved)
        return target;
    if (m_internal->m_opt->fseek64(m_internal->m_file, offset, static_cast<int>(from)) < 0)
        return 0;
    m_internal->m_positioned = true;
    m_internal->m_position = tellOf(m_internal);
    return m_internal->m_position;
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
    m_internal->m_positioned = false;
    char* result = m_internal->m_opt->fgets(buffer, static_cast<int>(size), m_internal->m_file);
    if (result)
        m_internal->m_position += std::strlen(result);
    return result;
}

std::int64_t CLfsFile::puts(const char* text) {
    if (!m_internal->m_file)
        return -1;
    m_internal->m_positioned = false;
    const int result = m_internal->m_opt->fputs(text, m_internal->m_file);
    if (result != -1)
        m_internal->m_position += std::strlen(text);
    m_internal->raiseLength();
    return result;
}

bool CLfsFile::isOpen() const {
    return m_internal->m_file != nullptr;
}

std::int64_t CLfsFile::directWrite(const void* buffer, std::uint32_t count) {
    if (!m_internal->m_file)
        return -1;
    m_internal->m_positioned = false;
    const int result =
        m_internal->m_opt->write(fileDescriptor(m_internal->m_file), buffer, count);
    if (result > 0) {
        m_internal->m_position += static_cast<std::uint64_t>(result);
        m_internal->raiseLength();
    }
    return result;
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

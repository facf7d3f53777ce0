#include "CFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Assertion.h"
#include "FileRecord.h"
#include "PrintLog.h"

namespace Marlox {
namespace Kernix {

struct FileInternal : FileRecord<std::uint32_t> {};

namespace {

const char kSourceFile[] = "Src\\Kernix3\\CFile";

// Longer files are CLfsFile's: a read result cannot count them.
const std::uint32_t kLoadLimit = 0x80000000u;

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

CFile::CFile() : m_internal(new FileInternal) {
    m_internal->m_opt = getDefaultFileSystem();
}

CFile::~CFile() {
    if (m_internal->m_file)
        CFile::close();
    if (m_internal->m_buffer)
        CFile::unload();
    delete m_internal;
}

bool CFile::open(const char* path, std::uint32_t dwFlags) {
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
    if (!fileModeText(dwFlags, true, mode)) {
        logError("this:%p CFile::open() dwFlags:%d is invalid\n", static_cast<void*>(this),
                 static_cast<int>(dwFlags));
        return false;
    }
    return m_internal->open(path, mode, dwFlags);
}

void CFile::close() {
    m_internal->close();
}

unsigned char* CFile::load(const char* path) {
    auto warn = [this](std::uint32_t length, int result) {
        logWarn("this:%p CFile::load() length:%d, ret:%d, errmsg:%s\n", static_cast<void*>(this),
                static_cast<int>(length), result, std::strerror(errno));
    };
    return loadFile(*this, *m_internal, path, kLoadLimit, warn);
}

void CFile::unload() {
    close();
    m_internal->freeBuffer();
}

int CFile::read(void* buffer, std::uint32_t count) {
    if (!m_internal->m_file)
        return -1;
    m_internal->m_positioned = false;
    const std::size_t result = m_internal->m_opt->fread(buffer, 1, count, m_internal->m_file);
    m_internal->m_position += static_cast<std::uint32_t>(result);
    return static_cast<int>(result);
}

int CFile::write(const void* buffer, std::uint32_t count) {
    if (!m_internal->m_file)
        return -1;
    m_internal->m_positioned = false;
    const std::uint32_t result =
        static_cast<std::uint32_t>(m_internal->m_opt->fwrite(buffer, 1, count, m_internal->m_file));
    if (result < count)
        logWarn("fwrite failed, expected:%u, actual:%u, errno:%d, errmsg:%s\n", count, result,
                errno, std::strerror(errno));
    m_internal->m_position = m_internal->tell();
    m_internal->raiseLength();
    return static_cast<int>(result);
}

void CFile::flush() {
    m_internal->flush();
}

std::uint32_t CFile::seek(std::int32_t offset, std::uint32_t from) {
    return m_internal->seek(offset, from);
}

std::uint32_t CFile::getPosition() const {
    return m_internal->m_file ? m_internal->m_position : 0;
}

std::uint32_t CFile::getLength() {
    if (!m_internal->m_file)
        return 0;
    if (m_internal->m_length == 0) {
        const std::uint32_t position = getPosition();
        m_internal->m_length = seek(0, 2);
        seek(static_cast<std::int32_t>(position), 0);
    }
    return m_internal->m_length;
}

char* CFile::gets(char* buffer, std::int32_t size) {
    return m_internal->m_file ? m_internal->gets(buffer, size) : nullptr;
}

int CFile::puts(const char* text) {
    if (!m_internal->m_file)
        return -1;
    const int result = m_internal->puts(text);
    return result == -1 ? -1 : static_cast<int>(std::strlen(text));
}

bool CFile::isOpen() const {
    return m_internal->m_file != nullptr;
}

int CFile::directWrite(const void* buffer, std::uint32_t count) {
    return m_internal->m_file ? m_internal->directWrite(buffer, count) : -1;
}

bool CFile::setvbuf(char* buffer, int mode, unsigned int size) {
    return setFileBuffer(m_internal->m_file, buffer, mode, size);
}

bool CFile::fallocate(int, std::int64_t, std::int64_t) {
    logError("this platform CFile::fallocate not support.\n");
    return false;
}

bool CFile::fstat(void*) {
    logError("this platform CFile::fstat not support.\n");
    return false;
}

bool CFile::reserved1() {
    return false;
}

bool CFile::reserved2() {
    return false;
}

bool CFile::rename(const char* from, const char* to) {
    return getFileSystem(from)->rename(from, to) == 0;
}

bool CFile::remove(const char* path) {
    return getFileSystem(path)->remove(path) == 0;
}

bool CFile::mkdir(const char* path) {
    return getFileSystem(path)->mkdir(path) == 0;
}

bool CFile::rmdir(const char* path) {
    return getFileSystem(path)->rmdir(path) == 0;
}

bool CFile::getDiskSpace(const char* path, std::uint64_t* availableBytes,
                         std::uint64_t* totalBytes, std::uint64_t* freeBytes) {
    return getFileSystem(path)->getDiskSpace(path, availableBytes, totalBytes, freeBytes) == 0;
}

bool CFile::access(const char* path, int mode) {
    return getFileSystem(path)->access(path, mode) == 0;
}

bool CFile::stat(const char* path, FileInfo* info) {
    return getFileSystem(path)->stat(path, info) == 0;
}

bool CFile::mkdirAll(const char* path) {
    if (!path || !*path) {
        logWarn("the path is unvalid");
        return false;
    }
    std::string whole(path);
    if (isSeparator(whole.back()))
        whole.pop_back();
    // '\\' separates too: it cannot be part of a Windows name.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (isSeparator(whole[i]) && i > 0)
            CFile::mkdir(whole.substr(0, i).c_str());
    }
    return CFile::mkdir(whole.c_str());
}

bool CFile::removeAll(const char* path, bool removeSelf) {
    if (!path || !*path) {
        logWarn("the path is unvalid");
        return false;
    }
    const std::size_t length = std::strlen(path);
    const char* format = "%s/*";
    if (path[length - 1] == '/')
        format = "%s*";
    else if (length >= 2 && std::strcmp(path + length - 2, "/*") == 0)
        format = "%s";
    char pattern[1024];
    // A cut pattern could name another folder: refuse what does not fit.
    const int patternLength = std::snprintf(pattern, sizeof pattern, format, path);
    if (patternLength < 0 || patternLength >= static_cast<int>(sizeof pattern)) {
        logWarn("the path is unvalid");
        return false;
    }

    // The entries' folder: the pattern without its '*'.
    const std::string folder(pattern, patternLength - 1);
    IFileSystem* fs = getFileSystem(pattern);
    FileInfo info = {};
    const int handle = fs->findfirst(pattern, &info);
    if (handle < 0) {
        logWarn("the path does not exist");
        return false;
    }
    bool complete = true;
    do {
        const char* name = info.name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // A link or junction: removing it or below it acts on its target.
        if (info.attrib & 0x400) {
            complete = false;
            continue;
        }
        const std::string entry = folder + name;
        const bool removed = (info.attrib & 0x10) ? CFile::removeAll(entry.c_str(), true)
                                                  : CFile::remove(entry.c_str());
        complete = complete && removed;
    } while (fs->findnext(handle, &info) != -1);
    fs->findclose(handle);

    if (!removeSelf)
        return complete;
    return complete && CFile::rmdir(folder.c_str());
}

} // namespace Kernix
} // namespace Marlox

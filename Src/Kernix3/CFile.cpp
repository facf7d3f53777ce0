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

std::uint32_t tellOf(FileInternal* file) {
    const std::int32_t position = file->m_opt->ftell(file->m_file);
    return position < 0 ? 0 : static_cast<std::uint32_t>(position);
}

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
    void* stream = m_internal->m_opt->fopen(path, mode);
    if (!stream)
        return false;
    m_internal->opened(stream);
    m_internal->m_position = tellOf(m_internal);
    if (!fileModeStartsEmpty(dwFlags)) {
        FileInfo info = {};
        if (m_internal->m_opt->stat(path, &info) == 0)
            m_internal->m_length = static_cast<std::uint32_t>(info.size);
    }
    return true;
}

void CFile::close() {
    if (!m_internal->m_file)
        return;
    m_internal->close();
}

unsigned char* CFile::load(const char* path) {
    if (m_internal->m_buffer)
        return m_internal->m_buffer;
    if (!open(path, modeAppend))
        return nullptr;
    if (m_internal->m_length == 0) {
        m_internal->m_length = seek(0, 2);
        seek(0, 0);
    }
    const std::uint32_t length = m_internal->m_length;
    if (length == 0)
        return nullptr;
    m_internal->m_buffer = new unsigned char[length];
    seek(0, 0);
    const int result = read(m_internal->m_buffer, length);
    if (static_cast<std::uint32_t>(result) == length)
        return m_internal->m_buffer;
    logWarn("this:%p CFile::load() length:%d, ret:%d, errmsg:%s\n", static_cast<void*>(this),
            static_cast<int>(length), result, std::strerror(errno));
    unload();
    return nullptr;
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
    m_internal->m_position = tellOf(m_internal);
    m_internal->raiseLength();
    return static_cast<int>(result);
}

void CFile::flush() {
    if (!m_internal->m_file)
        return;
    m_internal->m_opt->fflush(m_internal->m_file);
    m_internal->m_position = tellOf(m_internal);
    m_internal->raiseLength();
}

std::uint32_t CFile::seek(std::int32_t offset, std::uint32_t from) {
    std::uint32_t target;
    bool saved;
    if (!m_internal->seekTarget(static_cast<std::uint32_t>(offset), from, &target, &saved))
        return 0;
    if (saved)
        return target;
    if (m_internal->m_opt->fseek(m_internal->m_file, offset, static_cast<int>(from)) < 0)
        return 0;
    m_internal->m_positioned = true;
    m_internal->m_position = tellOf(m_internal);
    return m_internal->m_position;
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
    if (!m_internal->m_file)
        return nullptr;
    m_internal->m_positioned = false;
    char* result = m_internal->m_opt->fgets(buffer, size, m_internal->m_file);
    if (result)
        m_internal->m_position += static_cast<std::uint32_t>(std::strlen(result));
    return result;
}

int CFile::puts(const char* text) {
    if (!m_internal->m_file)
        return -1;
    m_internal->m_positioned = false;
    int result = m_internal->m_opt->fputs(text, m_internal->m_file);
    if (result != -1) {
        result = static_cast<int>(std::strlen(text));
        m_internal->m_position += static_cast<std::uint32_t>(result);
    }
    m_internal->raiseLength();
    return result;
}

bool CFile::isOpen() const {
    return m_internal->m_file != nullptr;
}

int CFile::directWrite(const void* buffer, std::uint32_t count) {
    if (!m_internal->m_file)
        return -1;
    m_internal->m_positioned = false;
    const int result =
        m_internal->m_opt->write(fileDescriptor(m_internal->m_file), buffer, count);
    if (result > 0) {
        m_internal->m_position += static_cast<std::uint32_t>(result);
        m_internal->raiseLength();
    }
    return result;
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
    if (handle == -1) {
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

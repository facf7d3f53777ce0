#include "FileSystem.h"

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Assertion.h"
#include "Mutex.h"
#include "PrintLog.h"

namespace Marlox {
namespace Kernix {

namespace {

const char* const kSourcePath = "Src\\Kernix3\\File";
const int kStreamBufferSize = 16384;
const int kCreatePermission = _S_IREAD | _S_IWRITE;

// Room of a hook's prefix: 255 characters and the NUL.
const std::size_t kPrefixRoom = 256;
// Entry 0 is never used.
const int kHookEntries = 32;

struct FileSystemHook {
    char prefix[kPrefixRoom];
    IFileSystem* fs;
};

FileSystemHook s_fileSystemHooks[kHookEntries];

// Copies what fits in room, the NUL included.
void copyBounded(char* to, std::size_t room, const char* from) {
    const std::size_t length = strnlen(from, room - 1);
    memcpy(to, from, length);
    to[length] = '\0';
}

void copyName(char (&name)[260], const char* text) {
    copyBounded(name, sizeof name, text);
}

template <typename FindData>
void fillFromFind(const FindData& data, FileInfo* info) {
    info->attrib = static_cast<std::uint16_t>(data.attrib);
    info->size = data.size;
    copyName(info->name, data.name);
    info->writeTime = data.time_write;
    info->accessTime = data.time_access;
    info->createTime = data.time_create;
}

// The default file system keeps no state, so it is built in place on first
// use and never destroyed: every path finds it until the image is gone.
std::atomic<IFileSystem*> s_defaultFileSystem{nullptr};
alignas(FileDefaultOpt) unsigned char s_defaultFileSystemStorage[sizeof(FileDefaultOpt)];

} // namespace

IFileSystem::~IFileSystem() {}

int IFileSystem::write(int descriptor, const void* buffer, std::uint32_t length) {
    return 0;
}

int IFileSystem::fseek64(void* stream, std::int64_t offset, int origin) {
    return -1;
}

std::int64_t IFileSystem::ftell64(void* stream) {
    return -1;
}

int FileDefaultOpt::openFlags(const char* mode) {
    const bool read = strchr(mode, 'r') != nullptr;
    const bool write = strchr(mode, 'w') != nullptr;
    const bool update = strchr(mode, '+') != nullptr;
    const bool append = strchr(mode, 'a') != nullptr;
    int flags = 0;
    if (append)
        flags |= _O_APPEND;
    if (!read)
        flags |= _O_CREAT;
    if (update)
        flags |= _O_RDWR;
    if (write)
        flags |= _O_TRUNC;
    if (!update && !read && (write || append))
        flags |= _O_WRONLY;
    if (strchr(mode, 'b'))
        flags |= _O_BINARY;
    if (strchr(mode, 'e'))
        flags |= _O_NOINHERIT;
    return flags;
}

std::string FileDefaultOpt::streamMode(const char* mode) {
    std::string result(mode);
    for (char letter : {'e', 'd'}) {
        const std::string::size_type at = result.find(letter);
        if (at != std::string::npos)
            result.erase(at, 1);
    }
    return result;
}

void* FileDefaultOpt::fopen(const char* path, const char* mode) {
    KERNIX_ASSERT_AT(mode != NULL, kSourcePath, 147);
    const std::size_t len = strlen(mode);
    KERNIX_ASSERT_AT(len > 0, kSourcePath, 151);
    if (!path)
        return nullptr;
    const int descriptor = _sopen(path, openFlags(mode), _SH_DENYNO, kCreatePermission);
    if (descriptor < 0)
        return nullptr;
    FILE* stream = _fdopen(descriptor, streamMode(mode).c_str());
    if (!stream) {
        // Nothing else would ever close it.
        _close(descriptor);
        return nullptr;
    }
    setvbuf(stream, nullptr, _IOFBF, kStreamBufferSize);
    return stream;
}

int FileDefaultOpt::fclose(void* stream) {
    return ::fclose(static_cast<FILE*>(stream));
}

std::size_t FileDefaultOpt::fread(void* buffer, std::size_t size, std::size_t count,
                                  void* stream) {
    return ::fread(buffer, size, count, static_cast<FILE*>(stream));
}

std::size_t FileDefaultOpt::fwrite(const void* buffer, std::size_t size, std::size_t count,
                                   void* stream) {
    return ::fwrite(buffer, size, count, static_cast<FILE*>(stream));
}

int FileDefaultOpt::fflush(void* stream) {
    return ::fflush(static_cast<FILE*>(stream));
}

int FileDefaultOpt::fseek(void* stream, std::int32_t offset, int origin) {
    return ::fseek(static_cast<FILE*>(stream), offset, origin);
}

std::int32_t FileDefaultOpt::ftell(void* stream) {
    return ::ftell(static_cast<FILE*>(stream));
}

char* FileDefaultOpt::fgets(char* buffer, int size, void* stream) {
    return ::fgets(buffer, size, static_cast<FILE*>(stream));
}

int FileDefaultOpt::fputs(const char* text, void* stream) {
    return ::fputs(text, static_cast<FILE*>(stream));
}

int FileDefaultOpt::rename(const char* oldPath, const char* newPath) {
    return ::rename(oldPath, newPath);
}

int FileDefaultOpt::remove(const char* path) {
    return ::remove(path);
}

std::int32_t FileDefaultOpt::findfirst(const char* pattern, FileInfo* info) {
    if (!pattern || !*pattern || !info)
        return -1;
    _finddata64i32_t data;
    memset(&data, 0, sizeof data);
    const std::int32_t handle = static_cast<std::int32_t>(_findfirst64i32(pattern, &data));
    if (handle < 0)
        return handle;
    fillFromFind(data, info);
    return handle;
}

int FileDefaultOpt::findnext(std::int32_t handle, FileInfo* info) {
    if (handle == -1 || !info)
        return -1;
    _finddata64i32_t data;
    memset(&data, 0, sizeof data);
    const int result = _findnext64i32(handle, &data);
    if (result < 0)
        return result;
    fillFromFind(data, info);
    return 0;
}

int FileDefaultOpt::findclose(std::int32_t handle) {
    return _findclose(handle);
}

int FileDefaultOpt::mkdir(const char* path) {
    return _mkdir(path);
}

int FileDefaultOpt::rmdir(const char* path) {
    return _rmdir(path);
}

int FileDefaultOpt::getDiskSpace(const char* directory, std::uint64_t* freeToCaller,
                                 std::uint64_t* totalBytes, std::uint64_t* totalFree) {
    return GetDiskFreeSpaceExA(directory, reinterpret_cast<PULARGE_INTEGER>(freeToCaller),
                               reinterpret_cast<PULARGE_INTEGER>(totalBytes),
                               reinterpret_cast<PULARGE_INTEGER>(totalFree))
               ? 0
               : -1;
}

int FileDefaultOpt::access(const char* path, int mode) {
    return _access(path, mode);
}

int FileDefaultOpt::stat(const char* path, FileInfo* info) {
    if (!path || !info)
        return -1;
    struct _stat64 status;
    memset(&status, 0, sizeof status);
    const int result = _stat64(path, &status);
    if (result != 0)
        return result;
    copyName(info->name, path);
    info->attrib = static_cast<std::uint16_t>(status.st_mode);
    info->writeTime = status.st_mtime;
    info->accessTime = status.st_atime;
    info->createTime = status.st_ctime;
    info->size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

int FileDefaultOpt::write(int descriptor, const void* buffer, std::uint32_t length) {
    return -1;
}

int FileDefaultOpt::fseek64(void* stream, std::int64_t offset, int origin) {
    return _fseeki64(static_cast<FILE*>(stream), offset, origin);
}

std::int64_t FileDefaultOpt::ftell64(void* stream) {
    return _ftelli64(static_cast<FILE*>(stream));
}

void hookFileSystem(const char* prefix, IFileSystem* fs) {
    logInfo("hookFileSystem called!, CFile/CLfsFile member function may be hooked!\n");
    if (!prefix)
        prefix = "";
    for (int i = 1; i < kHookEntries; ++i) {
        FileSystemHook& hook = s_fileSystemHooks[i];
        if (fs) {
            if (hook.prefix[0] != '\0')
                continue;
            copyBounded(hook.prefix, kPrefixRoom, prefix);
            hook.fs = fs;
            return;
        }
        // Over the characters that adding stored, so that every hook added
        // with a longer text can be removed by that text.
        if (strncmp(hook.prefix, prefix, kPrefixRoom - 1) == 0) {
            hook.prefix[0] = '\0';
            hook.fs = nullptr;
            return;
        }
    }
}

IFileSystem* getFileSystem(const char* path) {
    if (!path)
        path = "";
    for (int i = 1; i < kHookEntries; ++i) {
        const FileSystemHook& hook = s_fileSystemHooks[i];
        if (hook.prefix[0] != '\0' && strncmp(path, hook.prefix, strlen(hook.prefix)) == 0)
            return hook.fs;
    }
    return getDefaultFileSystem();
}

IFileSystem* getDefaultFileSystem() {
    IFileSystem* fs = s_defaultFileSystem.load(std::memory_order_acquire);
    if (fs)
        return fs;
    static CMutex s_defaultFileSystemMutex;
    CGuard guard(s_defaultFileSystemMutex);
    fs = s_defaultFileSystem.load(std::memory_order_relaxed);
    if (!fs) {
        fs = new (s_defaultFileSystemStorage) FileDefaultOpt;
        s_defaultFileSystem.store(fs, std::memory_order_release);
    }
    return fs;
}

} // namespace Kernix
} // namespace Marlox

// Test file systems for the file classes: one that records every call and
// passes it on to the default file system, a hook that routes a prefix to
// it for the life of a block, and a recorder of the log's lines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "PrintLog.h"

namespace TestFs {

using Marlox::Kernix::FileInfo;
using Marlox::Kernix::IFileSystem;

// Every call is noted as "name argument..." and then served by the default
// file system; tests override what the runtime cannot do.
class RecordingFileSystem : public IFileSystem {
public:
    std::vector<std::string> calls;

    void note(const std::string& call) { calls.push_back(call); }
    int count(const std::string& name) const {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
                return c == name || c.compare(0, name.size() + 1, name + " ") == 0;
            }));
    }
    // The calls with this name, arguments only.
    std::vector<std::string> of(const std::string& name) const {
        std::vector<std::string> found;
        for (const std::string& c : calls)
            if (c.compare(0, name.size() + 1, name + " ") == 0)
                found.push_back(c.substr(name.size() + 1));
        return found;
    }

    void* fopen(const char* path, const char* mode) override {
        note(std::string("fopen ") + mode);
        return base()->fopen(path, mode);
    }
    int fclose(void* stream) override {
        note("fclose");
        return base()->fclose(stream);
    }
    std::size_t fread(void* buffer, std::size_t size, std::size_t count, void* stream) override {
        note("fread " + std::to_string(count));
        return base()->fread(buffer, size, count, stream);
    }
    std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count,
                       void* stream) override {
        note("fwrite " + std::to_string(count));
        return base()->fwrite(buffer, size, count, stream);
    }
    int fflush(void* stream) override {
        note("fflush");
        return base()->fflush(stream);
    }
    int fseek(void* stream, std::int32_t offset, int origin) override {
        note("fseek " + std::to_string(offset) + " " + std::to_string(origin));
        return base()->fseek(stream, offset, origin);
    }
    std::int32_t ftell(void* stream) override {
        note("ftell");
        return base()->ftell(stream);
    }
    char* fgets(char* buffer, int size, void* stream) override {
        note("fgets " + std::to_string(size));
        return base()->fgets(buffer, size, stream);
    }
    int fputs(const char* text, void* stream) override {
        note("fputs");
        return base()->fputs(text, stream);
    }
    int rename(const char* oldPath, const char* newPath) override {
        note(std::string("rename ") + oldPath);
        return base()->rename(oldPath, newPath);
    }
    int remove(const char* path) override {
        note(std::string("remove ") + path);
        return base()->remove(path);
    }
    std::int32_t findfirst(const char* pattern, FileInfo* info) override {
        note(std::string("findfirst ") + pattern);
        return base()->findfirst(pattern, info);
    }
    int findnext(std::int32_t handle, FileInfo* info) override {
        return base()->findnext(handle, info);
    }
    int findclose(std::int32_t handle) override {
        note("findclose");
        return base()->findclose(handle);
    }
    int mkdir(const char* path) override {
        note(std::string("mkdir ") + path);
        return base()->mkdir(path);
    }
    int rmdir(const char* path) override {
        note(std::string("rmdir ") + path);
        return base()->rmdir(path);
    }
    int getDiskSpace(const char* directory, std::uint64_t* freeToCaller, std::uint64_t* totalBytes,
                     std::uint64_t* totalFree) override {
        note(std::string("getDiskSpace ") + directory);
        return base()->getDiskSpace(directory, freeToCaller, totalBytes, totalFree);
    }
    int access(const char* path, int mode) override {
        note(std::string("access ") + path);
        return base()->access(path, mode);
    }
    int stat(const char* path, FileInfo* info) override {
        note(std::string("stat ") + path);
        return base()->stat(path, info);
    }
    int write(int descriptor, const void* buffer, std::uint32_t length) override {
        note("write " + std::to_string(length));
        return base()->write(descriptor, buffer, length);
    }
    int fseek64(void* stream, std::int64_t offset, int origin) override {
        note("fseek64 " + std::to_string(offset) + " " + std::to_string(origin));
        return base()->fseek64(stream, offset, origin);
    }
    std::int64_t ftell64(void* stream) override {
        note("ftell64");
        return base()->ftell64(stream);
    }

private:
    static IFileSystem* base() { return Marlox::Kernix::getDefaultFileSystem(); }
};

// Routes prefix to fs while it lives.
class ScopedHook {
public:
    ScopedHook(const std::string& prefix, IFileSystem* fs) : m_prefix(prefix) {
        Marlox::Kernix::hookFileSystem(m_prefix.c_str(), fs);
    }
    ~ScopedHook() { Marlox::Kernix::hookFileSystem(m_prefix.c_str(), nullptr); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    std::string m_prefix;
};

// The log's lines while it lives, in place of the console output.
class LogLines {
public:
    LogLines() {
        lines().clear();
        Marlox::Kernix::setPrintFunction(Marlox::Kernix::PrintFunction(&keep));
    }
    ~LogLines() { Marlox::Kernix::setPrintFunction(Marlox::Kernix::PrintFunction()); }
    // Lines that contain text.
    int count(const std::string& text) const {
        return static_cast<int>(
            std::count_if(lines().begin(), lines().end(), [&](const std::string& l) {
                return l.find(text) != std::string::npos;
            }));
    }
    const std::vector<std::string>& all() const { return lines(); }
    void clear() { lines().clear(); }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }
    static void keep(const char* line) { lines().push_back(line); }
};

} // namespace TestFs

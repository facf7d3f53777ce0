// A made-up file system for tests that hook it on a path prefix: it lists a
// scripted folder, opens nothing, and writes every call it gets into a call
// log that several of them can share.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FileSystem.h"

namespace TestFiles {

using Marlox::Kernix::FileInfo;

class ScriptedFileSystem : public Marlox::Kernix::IFileSystem {
public:
    struct Entry {
        std::string name;
        std::uint16_t attrib;
        std::uint64_t size;
    };

    ScriptedFileSystem(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name)), m_log(log) {}

    // What a search lists, in order; every search hands out m_handle.
    std::vector<Entry> entries;
    std::int32_t handle = 7;

    void* fopen(const char* path, const char* mode) override {
        record("fopen " + text(path) + " " + text(mode));
        return nullptr;
    }
    int fclose(void*) override { return record("fclose"), -1; }
    std::size_t fread(void*, std::size_t, std::size_t, void*) override {
        return record("fread"), 0;
    }
    std::size_t fwrite(const void*, std::size_t, std::size_t, void*) override {
        return record("fwrite"), 0;
    }
    int fflush(void*) override { return record("fflush"), -1; }
    int fseek(void*, std::int32_t, int) override { return record("fseek"), -1; }
    std::int32_t ftell(void*) override { return record("ftell"), -1; }
    char* fgets(char*, int, void*) override { return record("fgets"), nullptr; }
    int fputs(const char*, void*) override { return record("fputs"), -1; }
    int rename(const char* from, const char* to) override {
        return record("rename " + text(from) + " " + text(to)), -1;
    }
    int remove(const char* path) override { return record("remove " + text(path)), -1; }
    // The name field as the caller preset it shows in brackets.
    std::int32_t findfirst(const char* pattern, FileInfo* info) override {
        record("findfirst " + text(pattern) + " [" + info->name + "]");
        m_next = 0;
        return fill(info) ? handle : -1;
    }
    int findnext(std::int32_t searchHandle, FileInfo* info) override {
        record("findnext " + std::to_string(searchHandle) + " [" + info->name + "]");
        return searchHandle == handle && fill(info) ? 0 : -1;
    }
    int findclose(std::int32_t searchHandle) override {
        return record("findclose " + std::to_string(searchHandle)), 0;
    }
    int mkdir(const char* path) override { return record("mkdir " + text(path)), -1; }
    int rmdir(const char* path) override { return record("rmdir " + text(path)), -1; }
    int getDiskSpace(const char* path, std::uint64_t*, std::uint64_t*, std::uint64_t*) override {
        return record("getDiskSpace " + text(path)), -1;
    }
    int access(const char* path, int mode) override {
        return record("access " + text(path) + " " + std::to_string(mode)), -1;
    }
    int stat(const char* path, FileInfo*) override { return record("stat " + text(path)), -1; }

private:
    static std::string text(const char* value) { return value ? value : "(null)"; }
    void record(const std::string& call) { m_log.push_back(m_name + ": " + call); }
    bool fill(FileInfo* info) {
        if (m_next >= entries.size())
            return false;
        const Entry& entry = entries[m_next++];
        strncpy(info->name, entry.name.c_str(), sizeof info->name - 1);
        info->name[sizeof info->name - 1] = '\0';
        info->attrib = entry.attrib;
        info->size = entry.size;
        return true;
    }

    std::string m_name;
    std::vector<std::string>& m_log;
    std::size_t m_next = 0;
};

} // namespace TestFiles

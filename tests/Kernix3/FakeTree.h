// A folder tree that exists only in a test file system: searches list the
// entries given to it, removals only note what they were asked.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RecordingFileSystem.h"

namespace TestFs {

// A search handle is an index into m_searches. That list never shrinks, so a closed search's
// number is not given out again and several searches can run side by side.
class FakeTree : public RecordingFileSystem {
public:
    struct Entry {
        std::string name;
        std::uint16_t attrib;
    };
    // Search pattern ("prefix:d/*") -> its entries, in order.
    std::map<std::string, std::vector<Entry>> folders;
    // Paths whose removal fails.
    std::set<std::string> locked;

    std::int32_t findfirst(const char* pattern, FileInfo* info) override {
        note(std::string("findfirst ") + pattern);
        auto folder = folders.find(pattern);
        // An unknown pattern and a folder without entries both give -1 and open no search.
        if (folder == folders.end() || folder->second.empty())
            return -1;
        // The search points at the vector inside the map. Adding other patterns leaves that
        // pointer valid, but erasing this pattern would not.
        m_searches.push_back({&folder->second, 0});
        fill(m_searches.back(), info);
        return static_cast<std::int32_t>(m_searches.size() - 1);
    }
    int findnext(std::int32_t handle, FileInfo* info) override {
        if (handle < 0 || handle >= static_cast<std::int32_t>(m_searches.size()))
            return -1;
        Search& search = m_searches[handle];
        // With two entries, next goes from 0 to 1 and delivers the second, then to 2, which gives
        // -1; later calls stay past the end.
        if (++search.next >= search.entries->size())
            return -1;
        fill(search, info);
        return 0;
    }
    int findclose(std::int32_t) override {
        note("findclose");
        return 0;
    }
    int remove(const char* path) override {
        note(std::string("remove ") + path);
        // A successful removal leaves folders untouched, so a later search still lists the entry.
        return locked.count(path) ? -1 : 0;
    }
    int rmdir(const char* path) override {
        note(std::string("rmdir ") + path);
        return locked.count(path) ? -1 : 0;
    }
    int mkdir(const char* path) override {
        note(std::string("mkdir ") + path);
        return 0;
    }

private:
    struct Search {
        const std::vector<Entry>* entries;
        std::size_t next;
    };
    static void fill(const Search& search, FileInfo* info) {
        const Entry& entry = (*search.entries)[search.next];
        *info = FileInfo();
        // Copies at most one byte less than the field, so a longer name is cut and the cleared
        // last byte ends it.
        std::strncpy(info->name, entry.name.c_str(), sizeof info->name - 1);
        info->attrib = entry.attrib;
    }
    std::vector<Search> m_searches;
};

} // namespace TestFs

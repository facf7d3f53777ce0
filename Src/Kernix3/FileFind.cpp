#include "FileFind.h"

#include <algorithm>
#include <cstring>

#include "FileSystem.h"

namespace Marlox {
namespace Kernix {

namespace {

const std::uint16_t kReadOnly = 0x01;
const std::uint16_t kHidden = 0x02;
const std::uint16_t kDirectory = 0x10;

} // namespace

struct FileFindInternal {
    std::int32_t m_findHandle;
    FileInfo m_info;
    IFileSystem* m_opt;  // never null; owns m_findHandle while it is not -1
    flex_string m_directory;

    FileFindInternal() : m_findHandle(-1), m_info(), m_opt(getDefaultFileSystem()) {}
    ~FileFindInternal() { close(); }

    bool findFile(const char* pattern) {
        close();
        if (!pattern)
            pattern = "";
        // Either kind of separator ends the directory part.
        const char* end = pattern;
        for (const char* at = pattern; *at; ++at) {
            if (*at == '/' || *at == '\\')
                end = at + 1;
        }
        flex_string(pattern, end - pattern).swap(m_directory);
        m_opt = getFileSystem(pattern);
        presetName();
        m_findHandle = m_opt->findfirst(pattern, &m_info);
        return m_findHandle != -1;
    }

    bool findNextFile() {
        presetName();
        return m_opt->findnext(m_findHandle, &m_info) != -1;
    }

    void close() {
        if (m_findHandle == -1)
            return;
        m_opt->findclose(m_findHandle);
        m_findHandle = -1;
    }

    // Every find call is handed the directory part in the name field.
    void presetName() {
        const std::size_t length =
            std::min<std::size_t>(m_directory.size(), sizeof m_info.name - 1);
        memcpy(m_info.name, m_directory.data(), length);
        m_info.name[length] = '\0';
    }

    std::uint32_t getLength() const { return static_cast<std::uint32_t>(m_info.size); }
    std::uint16_t getAttributes() const { return m_info.attrib; }
    bool hasAttribute(std::uint16_t bit) const { return (getAttributes() & bit) != 0; }
    bool isNormal() const { return getAttributes() == 0; }

    template <typename String>
    String getFileName() const {
        return String(m_info.name);
    }

    template <typename String>
    String getFilePath() const {
        std::string path(m_directory.data(), m_directory.size());
        path += m_info.name;
        return String(path.data(), path.size());
    }
};

CFileFind::CFileFind() : m_internal(new FileFindInternal) {}

CFileFind::~CFileFind() {
    delete m_internal;
}

bool CFileFind::findFile(const char* pattern) {
    return m_internal->findFile(pattern);
}

bool CFileFind::findNextFile() {
    return m_internal->findNextFile();
}

void CFileFind::close() {
    m_internal->close();
}

std::uint32_t CFileFind::getLength() {
    return m_internal->getLength();
}

std::string CFileFind::getFileName() {
    return m_internal->getFileName<std::string>();
}

std::string CFileFind::getFilePath() {
    return m_internal->getFilePath<std::string>();
}

bool CFileFind::isReadOnly() {
    return m_internal->hasAttribute(kReadOnly);
}

bool CFileFind::isDirectory() {
    return m_internal->hasAttribute(kDirectory);
}

bool CFileFind::isHidden() {
    return m_internal->hasAttribute(kHidden);
}

bool CFileFind::isNormal() {
    return m_internal->isNormal();
}

CFileFindLite::CFileFindLite() : m_internal(new FileFindInternal) {}

CFileFindLite::~CFileFindLite() {
    delete m_internal;
}

bool CFileFindLite::findFile(const char* pattern) {
    return m_internal->findFile(pattern);
}

bool CFileFindLite::findNextFile() {
    return m_internal->findNextFile();
}

void CFileFindLite::close() {
    m_internal->close();
}

std::uint32_t CFileFindLite::getLength() {
    return m_internal->getLength();
}

flex_string CFileFindLite::getFileName() {
    return m_internal->getFileName<flex_string>();
}

flex_string CFileFindLite::getFilePath() {
    return m_internal->getFilePath<flex_string>();
}

bool CFileFindLite::isReadOnly() {
    return m_internal->hasAttribute(kReadOnly);
}

bool CFileFindLite::isDirectory() {
    return m_internal->hasAttribute(kDirectory);
}

bool CFileFindLite::isHidden() {
    return m_internal->hasAttribute(kHidden);
}

bool CFileFindLite::isNormal() {
    return m_internal->isNormal();
}

} // namespace Kernix
} // namespace Marlox

// The private record of CFile and CLfsFile and the pieces they share; Size
// is the width of their account of length and position.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "CFile.h"
#include "FileSystem.h"

namespace Marlox {
namespace Kernix {

// The stream mode text for an open flag word: "rb", "wb", "ab", "rb+",
// "wb+" or "ab+", then "e" for modeNoInherit and, when letterD, "d" for
// modeLetterD. False (mode untouched) for an access value other than 0..2.
bool fileModeText(std::uint32_t dwFlags, bool letterD, char (&mode)[8]);

// True when the open flags start the length at 0 instead of the file's size.
bool fileModeStartsEmpty(std::uint32_t dwFlags);

// The runtime's setvbuf on an open stream (null when closed); failures logged.
bool setFileBuffer(void* stream, char* buffer, int mode, unsigned int size);

// The stream's descriptor, for IFileSystem::write.
int fileDescriptor(void* stream);

// Size is std::uint32_t (CFile: 32-bit seek and tell) or std::uint64_t
// (CLfsFile: the 64-bit ones).
template <typename Size>
struct FileRecord {
    typedef typename std::make_signed<Size>::type Offset;

    void* m_file = nullptr;
    unsigned char* m_buffer = nullptr;
    Size m_length = 0;
    Size m_position = 0;
    IFileSystem* m_opt = nullptr;
    // No read, write or line operation since the open or the last real
    // positioning: only then may a seek to the held position be skipped, as
    // the runtime needs one between a read and a write.
    bool m_positioned = false;

    // The stream position, 0 when the file system cannot tell it.
    Size tell() const;
    int seekStream(Offset offset, int origin);

    void raiseLength() {
        if (m_length < m_position)
            m_length = m_position;
    }

    // m_opt chosen for path; mode built from dwFlags. False when no stream.
    bool open(const char* path, const char* mode, std::uint32_t dwFlags) {
        m_file = m_opt->fopen(path, mode);
        if (!m_file)
            return false;
        m_positioned = true;
        m_position = tell();
        m_length = 0;
        if (!fileModeStartsEmpty(dwFlags)) {
            FileInfo info = {};
            // A size past what Size holds is kept as its largest value, not
            // cut to a small one that load would take for the whole file.
            if (m_opt->stat(path, &info) == 0)
                m_length = info.size > std::numeric_limits<Size>::max()
                               ? std::numeric_limits<Size>::max()
                               : static_cast<Size>(info.size);
        }
        return true;
    }

    void close() {
        if (!m_file)
            return;
        m_opt->fclose(m_file);
        m_file = nullptr;
        m_length = 0;
        freeBuffer();
        m_position = 0;
        m_opt = getDefaultFileSystem();
    }

    void freeBuffer() {
        delete[] m_buffer;
        m_buffer = nullptr;
    }

    void flush() {
        if (!m_file)
            return;
        m_opt->fflush(m_file);
        m_position = tell();
        raiseLength();
    }

    // from: 0 start, 1 current, 2 end; others are refused. 0 on failure.
    Size seek(Offset offset, std::uint32_t from) {
        if (!m_file || from > 2)
            return 0;
        const Size base = from == 0 ? 0 : from == 1 ? m_position : m_length;
        const Size target = base + static_cast<Size>(offset);
        if (target == m_position && from != 2 && m_positioned)
            return target;
        if (seekStream(offset, static_cast<int>(from)) < 0)
            return 0;
        m_positioned = true;
        m_position = tell();
        return m_position;
    }

    // Open: the file system's fgets.
    char* gets(char* buffer, int size) {
        m_positioned = false;
        char* result = m_opt->fgets(buffer, size, m_file);
        if (result)
            m_position += static_cast<Size>(std::strlen(result));
        return result;
    }

    // Open: the file system's fputs; the position moves unless it failed.
    int puts(const char* text) {
        m_positioned = false;
        const int result = m_opt->fputs(text, m_file);
        if (result != -1)
            m_position += static_cast<Size>(std::strlen(text));
        raiseLength();
        return result;
    }

    // Open: the file system's write on the stream's descriptor.
    int directWrite(const void* buffer, std::uint32_t count) {
        m_positioned = false;
        const int result = m_opt->write(fileDescriptor(m_file), buffer, count);
        if (result > 0) {
            m_position += static_cast<Size>(result);
            raiseLength();
        }
        return result;
    }
};

// The load of both classes, through the object's own (virtual) open, seek,
// read and unload. Lengths of limit or more are refused before anything is
// allocated. A short read goes to warn(length, result), then unloads.
template <typename File, typename Size, typename Warn>
unsigned char* loadFile(File& file, FileRecord<Size>& record, const char* path, Size limit,
                        Warn warn) {
    if (record.m_buffer)
        return record.m_buffer;
    if (!file.open(path, CFile::modeAppend))  // alone: "rb"
        return nullptr;
    if (record.m_length == 0) {
        record.m_length = file.seek(0, 2);
        file.seek(0, 0);
    }
    const Size length = record.m_length;
    if (length == 0 || length >= limit)
        return nullptr;
    record.m_buffer = new unsigned char[static_cast<std::size_t>(length)];
    file.seek(0, 0);
    const auto result = file.read(record.m_buffer, length);
    if (static_cast<Size>(result) == length)
        return record.m_buffer;
    warn(length, result);
    file.unload();
    return nullptr;
}

template <>
inline std::uint32_t FileRecord<std::uint32_t>::tell() const {
    const std::int32_t position = m_opt->ftell(m_file);
    return position < 0 ? 0 : static_cast<std::uint32_t>(position);
}

template <>
inline int FileRecord<std::uint32_t>::seekStream(std::int32_t offset, int origin) {
    return m_opt->fseek(m_file, offset, origin);
}

template <>
inline std::uint64_t FileRecord<std::uint64_t>::tell() const {
    const std::int64_t position = m_opt->ftell64(m_file);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

template <>
inline int FileRecord<std::uint64_t>::seekStream(std::int64_t offset, int origin) {
    return m_opt->fseek64(m_file, offset, origin);
}

} // namespace Kernix
} // namespace Marlox

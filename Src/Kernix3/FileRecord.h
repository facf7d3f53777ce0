// The private record of CFile and CLfsFile and the pieces they share; Size
// is the width of their account of length and position.
#pragma once

#include <cstdint>

#include "FileSystem.h"

namespace Marlox {
namespace Kernix {

template <typename Size>
struct FileRecord {
    void* m_file = nullptr;
    unsigned char* m_buffer = nullptr;
    Size m_length = 0;
    Size m_position = 0;
    IFileSystem* m_opt = nullptr;
    // No read, write or line operation since the open or the last real
    // positioning: only then may a seek to the held position be skipped, as
    // the runtime needs one between a read and a write.
    bool m_positioned = false;

    void raiseLength() {
        if (m_length < m_position)
            m_length = m_position;
    }

    // After a successful fopen.
    void opened(void* stream) {
        m_file = stream;
        m_positioned = true;
        m_length = 0;
    }

    void close() {
        m_opt->fclose(m_file);
        m_file = nullptr;
        m_length = 0;
        delete[] m_buffer;
        m_buffer = nullptr;
        m_position = 0;
        m_opt = getDefaultFileSystem();
    }

    void freeBuffer() {
        delete[] m_buffer;
        m_buffer = nullptr;
    }

    // False when the seek is refused; else *target and whether the stream
    // already stands there, so that no call is needed.
    bool seekTarget(Size offset, std::uint32_t from, Size* target, bool* saved) const {
        if (!m_file || from > 2)
            return false;
        const Size base = from == 0 ? 0 : from == 1 ? m_position : m_length;
        *target = base + offset;
        *saved = *target == m_position && from != 2 && m_positioned;
        return true;
    }
};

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

} // namespace Kernix
} // namespace Marlox

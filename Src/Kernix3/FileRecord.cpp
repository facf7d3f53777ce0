#include "FileRecord.h"

#include <cstdio>
#include <cstring>

#include "CFile.h"
#include "PrintLog.h"

namespace Marlox {
namespace Kernix {

bool fileModeText(std::uint32_t dwFlags, bool letterD, char (&mode)[8]) {
    const bool create = (dwFlags & CFile::modeCreate) != 0;
    const bool append = (dwFlags & CFile::modeAppend) != 0;
    switch (dwFlags & CFile::modeAccessMask) {
    case CFile::modeRead:
        std::strcpy(mode, "rb");
        break;
    case CFile::modeWrite:
        std::strcpy(mode, append ? "ab" : "wb");
        break;
    case CFile::modeReadWrite:
        std::strcpy(mode, !create ? "rb+" : append ? "ab+" : "wb+");
        break;
    default:
        return false;
    }
    if (dwFlags & CFile::modeNoInherit)
        std::strcat(mode, "e");
    if (letterD && (dwFlags & CFile::modeLetterD))
        std::strcat(mode, "d");
    return true;
}

bool fileModeStartsEmpty(std::uint32_t dwFlags) {
    return (dwFlags & CFile::modeCreate) && !(dwFlags & CFile::modeAppend);
}

bool setFileBuffer(void* stream, char* buffer, int mode, unsigned int size) {
    if (!stream) {
        logWarn("CFile::setvbuf failed, file has not been opened!\n");
        return false;
    }
    if (std::setvbuf(static_cast<FILE*>(stream), buffer, mode, size) != 0) {
        logWarn("CFile::setvbuf failed\n");
        return false;
    }
    return true;
}

int fileDescriptor(void* stream) {
    return _fileno(static_cast<FILE*>(stream));
}

} // namespace Kernix
} // namespace Marlox

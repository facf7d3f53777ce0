#include "PrintLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CPrintLog.h"
#include "LogFile.h"
#include "LogOptions.h"
#include "LogState.h"
#include "Mutex.h"

namespace Marlox {
namespace Kernix {

namespace {

const char* const kUsage[] = {
    "logfilter command usage:\n",
    "logfilter -loglevel [levelnum](0-no printlevel, 1-fatal, 2-error, 3-warn, 4-info, 5-trace, "
    "6-debug): set log level\n",
    "logfilter -logmodule [modulename] [on/off] #turn module's log on/off\n",
    "logfilter -logmodule [on/off] #turn ALL module's log on/off\n",
    "logfilter -logpath [logpath/] #logger module's log to logpath or cancel logger(by set path "
    "to )\n",
    "logfilter -logmodulestatistics  [on/off] #turn ALL module's logstatistics func on/off\n",
    "logfiter -logsize [logsize] #log file max size limited to logsize Kbytes\n",
    "logfiter -logsavesetting bysize [logsize] [maxnumber]#(logsize-log will save as a new file "
    "if log's size reaches to logsize),(maxnumber-total log file)\n",
    "logfiter -logsavesetting byday [on/off] [maxnumber] #(on-log will save as a new file if "
    "date changes),(maxnumber-total log file)\n",
    "logfiter -logsavesetting none #log file save in the old way\n",
};

bool isWord(const char* text, const char* word) {
    return _stricmp(text, word) == 0;
}

// Decimal from the start of the text; out-of-range values saturate.
int readNumber(const char* text) {
    return static_cast<int>(strtol(text, nullptr, 10));
}

// Kilobytes to a byte limit: 0 for none, too large gives the largest count.
std::int32_t kilobytesToLimit(const char* text) {
    const std::int64_t bytes = static_cast<std::int64_t>(readNumber(text)) * 1024;
    if (bytes <= 0)
        return 0;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

std::int32_t maxNumber(const char* text) {
    const int number = readNumber(text);
    return number > 0 ? number : 0;
}

void setPath(const char* path) {
    LogStateHold state;
    if (!state)
        return;
    CGuard guard(state->file.mutex);
    state->file.path = path;
    checkLogPath();
}

void setSaveSetting(int argc, const char* const* argv) {
    if (argc == 2) {
        if (isWord(argv[1], "none"))
            s_saveNone = true;
        return;
    }
    if (argc != 4)
        return;
    if (isWord(argv[1], "byday")) {
        s_saveByDay = isWord(argv[2], "on");
    } else if (isWord(argv[1], "bysize")) {
        s_logFileMaxSize = kilobytesToLimit(argv[2]);
    } else {
        return;
    }
    s_logFileMaxNumber = maxNumber(argv[3]);
    s_saveNone = false;
}

} // namespace

void setLogFilter(int argc, const char* const* argv) {
    if (argc < 0)
        return;
    if (argc > 0 && !argv)
        return;
    for (int i = 0; i < argc; ++i) {
        if (!argv[i])
            return;
    }
    if (argc == 0 || (argc == 1 && strcmp(argv[0], "-h") == 0)) {
        for (const char* line : kUsage)
            printf("%s", line);
        return;
    }

    const std::string option = argv[0];
    if (option == "-loglevel" && argc >= 2) {
        g_logLevel = readNumber(argv[1]);
    } else if (option == "-logmodule" && argc >= 3) {
        setModuleSwitch(argv[1], isWord(argv[2], "on"));
        s_moduleFilterActive = true;
        g_moduleMode = 1;
    } else if (option == "-logmodule" && argc == 2) {
        g_moduleMode = isWord(argv[1], "off") ? 0 : 2;
    } else if (option == "-logtime" && argc >= 2) {
        setPrintOptionFlag(&PrintOptionFlags::hideTime, !isWord(argv[1], "on"));
    } else if (option == "-logthread" && argc >= 2) {
        setPrintOptionFlag(&PrintOptionFlags::hideThreadId, !isWord(argv[1], "on"));
    } else if (option == "-logversion" && argc >= 2) {
        setPrintOptionFlag(&PrintOptionFlags::hideVersion, !isWord(argv[1], "on"));
    } else if (option == "-logfunction" && argc >= 2) {
        setPrintOptionFlag(&PrintOptionFlags::showFunction, isWord(argv[1], "on"));
    } else if (option == "-logpath" && argc >= 2) {
        setPath(argv[1]);
    } else if (option == "-logsize" && argc >= 2) {
        s_logFileMaxSize = kilobytesToLimit(argv[1]);
    } else if (option == "-logmodulestatistics" && argc == 2) {
        s_statisticsOn = isWord(argv[1], "on");
    } else if (option == "-logsavesetting") {
        setSaveSetting(argc, argv);
    }
}

} // namespace Kernix
} // namespace Marlox

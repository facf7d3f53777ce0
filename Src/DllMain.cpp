// The module's entry point: at process attach it points the log at the host
// executable's folder, sets the line layout and takes the log level from the
// host's configuration file.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "LoadDependLibrary.h"
#include "PrintLog.h"
#include "TamoSystem.h"

using namespace Marlox::Kernix;

namespace {

void SetUpLogging(HMODULE module) {
    CLoadDependLibrary::SetModule(module);

    char folder[1024];
    std::memset(folder, 0, sizeof(folder));
    CTamoSystem::GetModulePath(nullptr, folder, sizeof(folder));

    std::string logPath = std::string(folder) + "vexlo_log\\Framix.log";
    const char* pathArgs[2] = {"-logpath", logPath.c_str()};
    setLogFilter(2, pathArgs);
    const char* sizeArgs[2] = {"-logsize", "51200"};
    setLogFilter(2, sizeArgs);

    PrintOptions options;
    std::memset(&options, 0, sizeof(options));
    options.flags.hideThreadId = 1;
    options.flags.hideVersion = 1;
    options.flags.showDate = 1;
    options.flags.showMillisecond = 1;
    setPrintOptions(options);
    setLogLevel(1);

    std::string configPath = std::string(folder) + "VexloConfig.ini";
    char value[64];
    std::memset(value, 0, sizeof(value));
    DWORD length = GetPrivateProfileStringA("DEBUG", "loglevel", "", value, sizeof(value),
                                            configPath.c_str());
    if (length >= 1)
        setLogLevel(std::atoi(value));
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH)
        SetUpLogging(module);
    return TRUE;
}

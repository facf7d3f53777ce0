// The module's entry point: at process attach it points the log at the host
// executable's folder, sets the line layout and takes the log level from the
// host's configuration file. At an unload it gives back what the thread
// runtime keeps for the unloading thread.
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

// The C runtime's entry point, which runs the constructors, DllMain and, on
// detach, the destructors and exit handlers.
extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);

// The thread runtime linked into this module: its per-thread hook, which the
// loader calls for every thread that ends while the module is loaded.
extern "C" const PIMAGE_TLS_CALLBACK __xl_f;

// The linker's entry point. The thread runtime makes a record (a duplicate
// of the thread's handle and an event) for a thread it did not start the
// first time that thread needs one: the loading thread already at load,
// when the unwind tables are registered. It frees such a record only when
// the thread ends, so a thread that unloads the module would keep one per
// load. After the runtime's own detach, when nothing of the module runs on
// this thread any more, the record is given back as at thread exit. At
// process exit the system takes everything back.
extern "C" BOOL WINAPI FramixEntryPoint(HANDLE module, DWORD reason, LPVOID reserved) {
    BOOL result = DllMainCRTStartup(module, reason, reserved);
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        __xl_f(module, DLL_THREAD_DETACH, nullptr);
    return result;
}

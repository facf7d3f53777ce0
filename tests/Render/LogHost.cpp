// A host for the load-time set-up tests: copied into a folder beside its own
// VexloConfig.ini, it loads the module from elsewhere, drives it and writes
// what it saw to result.txt in its own folder.
//
//   framix_loghost.exe load   <Framix.dll>                 load and unload only
//   framix_loghost.exe render <Framix.dll> [<probe.dll>]   open, draw, resize, close
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Framix.h"
#include "BuildPath.h"

namespace {

typedef void*(WINAPI* OpenFn)(HWND);
typedef int(WINAPI* RenderFn)(void*, YUVFrameInfo*);
typedef int(WINAPI* CloseFn)(void*);
typedef int (*ProbeIntFn)();
typedef int (*ProbePathFn)(char*, int);
typedef void (*ProbeOptionsFn)(unsigned char*);

// Entry points come back as FARPROC; go through void* to their real types.
template <class F>
F Entry(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void ReportProbe(FILE* out, const char* probePath) {
    HMODULE probe = LoadLibraryA(probePath);
    if (!probe) {
        std::fprintf(out, "probe=missing\n");
        return;
    }
    ProbeIntFn level = Entry<ProbeIntFn>(probe, "ProbeLogLevel");
    ProbeIntFn size = Entry<ProbeIntFn>(probe, "ProbeLogSize");
    ProbePathFn path = Entry<ProbePathFn>(probe, "ProbeLogPath");
    ProbeOptionsFn options =
        Entry<ProbeOptionsFn>(probe, "ProbePrintOptions");
    if (!level || !size || !path || !options) {
        std::fprintf(out, "probe=incomplete\n");
        FreeLibrary(probe);
        return;
    }
    char text[1100] = {};
    path(text, sizeof(text));
    unsigned char bytes[32] = {};
    options(bytes);
    std::fprintf(out, "level=%d\nlogsize=%d\nlogpath=%s\noptions=", level(), size(), text);
    for (unsigned char b : bytes)
        std::fprintf(out, "%02x", b);
    std::fprintf(out, "\n");
    FreeLibrary(probe);
}

void Render(FILE* out, HMODULE framix) {
    OpenFn open = Entry<OpenFn>(framix, "IWinDrawOpen");
    RenderFn render = Entry<RenderFn>(framix, "IWinDrawRender");
    CloseFn close = Entry<CloseFn>(framix, "IWinDrawClose");
    if (!open || !render || !close) {
        std::fprintf(out, "exports=missing\n");
        return;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "FramixLogHost";
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowA("FramixLogHost", "log host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 320, 240, nullptr, nullptr, wc.hInstance, nullptr);
    Pump();

    // A small grey frame.
    const int w = 64, h = 48;
    std::vector<unsigned char> y(w * h, 128), u(w * h / 4, 128), v(w * h / 4, 128);
    YUVFrameInfo frame;
    auto fill = [&]() {
        std::memset(&frame, 0, sizeof(frame));
        frame.pData[0] = y.data();
        frame.pData[1] = u.data();
        frame.pData[2] = v.data();
        frame.nStride[0] = frame.nWidth[0] = w;
        frame.nStride[1] = frame.nStride[2] = frame.nWidth[1] = frame.nWidth[2] = w / 2;
        frame.nHeight[0] = h;
        frame.nHeight[1] = frame.nHeight[2] = h / 2;
        frame.nBitDepth = 8;
    };

    void* handle = open(hWnd);
    std::fprintf(out, "open=%d\n", handle ? 1 : 0);
    if (handle) {
        fill();
        std::fprintf(out, "render1=%d\n", render(handle, &frame));
        // A new size gives the back end's level-4 line at the next frame.
        SetWindowPos(hWnd, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
        Pump();
        fill();
        std::fprintf(out, "render2=%d\n", render(handle, &frame));
    }
    // No window: the back end cannot attach and logs its level-2 lines.
    void* none = open(nullptr);
    std::fprintf(out, "nullopen=%d\n", none ? 1 : 0);
    if (none)
        close(none);
    if (handle)
        std::fprintf(out, "close=%d\n", close(handle));
    DestroyWindow(hWnd);
    Pump();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    std::string mode = argv[1];
    FILE* out = std::fopen((ownFolder() + "result.txt").c_str(), "w");
    if (!out)
        return 3;
    if (argc >= 4)
        ReportProbe(out, argv[3]);
    HMODULE framix = LoadLibraryA(argv[2]);
    std::fprintf(out, "loaded=%d\n", framix ? 1 : 0);
    if (framix) {
        if (mode == "render")
            Render(out, framix);
        FreeLibrary(framix);
    }
    std::fprintf(out, "done=1\n");
    std::fclose(out);
    return framix ? 0 : 1;
}

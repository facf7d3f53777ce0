// Steady-state cost of one frame through Framix.dll's DirectDraw path
// (IWinDrawOpen on a 1280x720 window, IWinDrawRenderEx per frame) against a
// plain DirectDraw 7 loop in the same process doing the same work per frame:
// lock an off-screen surface of the FourCC format the module picks, convert
// with the same converter, unlock, blit to the primary surface through a
// clipper on the window; with a callback, the module's extra blit through an
// RGB32 surface of the window's size and its GetDC / ReleaseDC around the
// callback. 720x576 and 1920x1080 frames, each with and without a callback.
// Needs a system that reports Windows 7: on Windows 10 the module draws with
// Direct3D 11.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DDrawFormats.h"
#include "Framix.h"

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
// Run once per path before the timed rounds and left out of the result.
constexpr int kWarmUpFrames = 15;
// Rounds alternate between the two paths so that a slower stretch of the
// machine does not fall on one of them only.
constexpr int kRounds = 15;
// With kRounds this makes 15 x 20 = 300 timed frames per path for one size and callback setting.
constexpr int kFramesPerRound = 20;
constexpr DWORD kSettleMs = 100;

// Parallel to g_ddpfFourCC and g_colorConvertFuncs: open() indexes all three with the same i, so a
// reordering in one must be made in the others.
const char* const kFormatNames[kDDrawFormatCount] = {"UYVY", "YUY2", "YV12"};

struct Size {
    int width;
    int height;
};
const Size kSizes[] = {{720, 576}, {1920, 1080}};

// ---- The module, loaded from the build's bin folder ------------------------

typedef void*(WINAPI* OpenFn)(HWND);
typedef int(WINAPI* RenderExFn)(void*, YUVFrameInfo*, const RECT*, int);
typedef int(WINAPI* CloseFn)(void*);
typedef int(WINAPI* SetCallbackFn)(void*, RenderCallback, unsigned int);

struct Module {
    HMODULE module = nullptr;
    OpenFn open = nullptr;
    RenderExFn renderEx = nullptr;
    CloseFn close = nullptr;
    SetCallbackFn setCallback = nullptr;
};

// Gives the executable's folder with its trailing separator, or an empty string on failure.
// GetModuleFileNameA returns the buffer size when the path was cut short, so a length of MAX_PATH
// counts as failure too. With no separator, npos + 1 wraps to 0 and the result is empty as well.
std::string ProgramFolder() {
    char path[MAX_PATH] = {0};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    std::string text(path, length);
    return text.substr(0, text.find_last_of("\\/") + 1);
}

// By full path, beside the program's own folder: never through the search path.
bool LoadModule(Module* m) {
    const std::string folder = ProgramFolder();
    if (folder.empty())
        return false;
    const std::string path = folder + "..\\bin\\Framix.dll";
    // The flag makes the loader look for the DLL's own dependencies in the DLL's folder instead of
    // the program's. It needs a full path, which ProgramFolder() supplies.
    m->module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m->module) {
        std::printf("ddraw_frame: cannot load %s\n", path.c_str());
        return false;
    }
    auto find = [&](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(m->module, name));
    };
    m->open = reinterpret_cast<OpenFn>(find("IWinDrawOpen"));
    m->renderEx = reinterpret_cast<RenderExFn>(find("IWinDrawRenderEx"));
    m->close = reinterpret_cast<CloseFn>(find("IWinDrawClose"));
    m->setCallback = reinterpret_cast<SetCallbackFn>(find("IWinSetRenderCallback"));
    // main() calls all four pointers without checking them, so one absent export fails the load.
    return m->open && m->renderEx && m->close && m->setCallback;
}

// The module picks its back end from the same numbers.
bool ReportsWindows10() {
    // The ntdll export is looked up at run time. Without it the answer is false and the benchmark
    // goes on. Windows 11 also reports 10.0, so it counts as Windows 10 here.
    typedef void(WINAPI * VersionFn)(DWORD*, DWORD*, DWORD*);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    VersionFn version = ntdll ? reinterpret_cast<VersionFn>(reinterpret_cast<void*>(
                                    GetProcAddress(ntdll, "RtlGetNtVersionNumbers")))
                              : nullptr;
    if (!version)
        return false;
    DWORD major = 0, minor = 0, build = 0;
    version(&major, &minor, &build);
    return major == 10 && minor == 0;
}

// ---- The window and the frames ----------------------------------------------

void PumpMessages() {
    MSG msg;
    // PeekMessageA returns at once on an empty queue, so this can run between frames without
    // blocking. The null window takes messages for every window of this thread.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

HWND CreateBenchWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "FramixDDrawBenchWindow";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    if (!RegisterClassA(&wc))
        return nullptr;
    // A popup's client area is the whole window.
    HWND hWnd = CreateWindowExA(0, wc.lpszClassName, "ddraw frame bench", WS_POPUP, 0, 0,
                                kWindowWidth, kWindowHeight, nullptr, nullptr, wc.hInstance,
                                nullptr);
    if (hWnd) {
        // Shows the window without taking the focus from whatever is active.
        ShowWindow(hWnd, SW_SHOWNOACTIVATE);
        PumpMessages();
    }
    return hWnd;
}

// Colour bars with some noise, rows packed.
struct Frame {
    // info holds raw pointers into these vectors, so a Frame must outlive every use of its info,
    // and the info in a copied Frame would still point at the original's pixels.
    std::vector<std::uint8_t> planes[3];
    YUVFrameInfo info;

    Frame(int w, int h) : info() {
        // Chroma planes have half the width and half the height: 720x576 luma goes with two
        // 360x288 planes. An odd size would round down.
        const int widths[3] = {w, w / 2, w / 2};
        const int heights[3] = {h, h / 2, h / 2};
        std::uint32_t noise = 1;
        for (int p = 0; p < 3; ++p) {
            planes[p].resize(static_cast<std::size_t>(widths[p]) * heights[p]);
            for (int y = 0; y < heights[p]; ++y)
                for (int x = 0; x < widths[p]; ++x) {
                    // A linear congruential step from a fixed seed: each run converts identical
                    // pixels. The unsigned arithmetic wraps by design.
                    noise = noise * 1103515245u + 12345u;
                    // Eight bars, 0 to 7, across any plane width: at x = 719 of 720, 5752 / 720 =
                    // 7.
                    const int bar = 8 * x / widths[p];
                    // The remainder applies to the whole product, so the sum is at most 40 + 179 +
                    // 7 = 226 and fits a byte. For p = 2 and bar 7, 525 % 180 = 165 gives 205 plus
                    // noise.
                    planes[p][static_cast<std::size_t>(y) * widths[p] + x] =
                        static_cast<std::uint8_t>(40 + 25 * bar * (p + 1) % 180 +
                                                  ((noise >> 16) & 7));
                }
            info.pData[p] = planes[p].data();
            info.nStride[p] = widths[p];
            info.nWidth[p] = widths[p];
            info.nHeight[p] = heights[p];
        }
        info.nBitDepth = 8;
    }
};

// The trivial draw callback: counts its calls through the user value.
int WINAPI CountingCallback(HWND, HDC hDC, unsigned int userValue) {
    // A call with a null DC is not counted, so it shows up in main() as a missing callback.
    if (hDC)
        ++*reinterpret_cast<int*>(static_cast<std::uintptr_t>(userValue));
    return 0;
}

// ---- The plain DirectDraw loop ----------------------------------------------

template <class T>
void SafeRelease(T*& object) {
    // Clearing the pointer makes a second release of the same variable do nothing.
    if (object) {
        object->Release();
        object = nullptr;
    }
}

void FillOffscreenDesc(DDSURFACEDESC2* desc, int width, int height, const DDPIXELFORMAT& format) {
    // open() reuses one descriptor for several surfaces, so fields left from the previous use must
    // be wiped. DirectDraw also rejects a descriptor whose dwSize is not set.
    std::memset(desc, 0, sizeof(*desc));
    desc->dwSize = sizeof(*desc);
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    // Asking for video memory explicitly makes creation fail instead of falling back to system
    // memory, and open() then moves on to the next format.
    desc->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    desc->dwWidth = static_cast<DWORD>(width);
    desc->dwHeight = static_cast<DWORD>(height);
    desc->ddpfPixelFormat = format;
}

// Call open() once and then frame() per picture. The size, format and window position are fixed by
// open(), so another frame size needs another object.
class PlainDirectDraw {
public:
    // Releases in reverse order of creation and skips null members, so an object whose open()
    // stopped halfway is cleaned up here too.
    ~PlainDirectDraw() {
        SafeRelease(m_callbackSurface);
        SafeRelease(m_offscreen);
        SafeRelease(m_primary);
        SafeRelease(m_directDraw);
    }

    // The surfaces of the module's own set-up, made once.
    bool open(HWND hWnd, int width, int height, bool withCallback) {
        m_hWnd = hWnd;
        void* object = nullptr;
        if (FAILED(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr)) || !object)
            return false;
        m_directDraw = static_cast<IDirectDraw7*>(object);
        // DirectDraw refuses to create surfaces until a cooperative level is set. DDSCL_NORMAL
        // keeps the desktop mode and works in a window.
        if (FAILED(m_directDraw->SetCooperativeLevel(hWnd, DDSCL_NORMAL)))
            return false;
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (FAILED(m_directDraw->CreateSurface(&desc, &m_primary, nullptr)) || !m_primary)
            return false;
        // The primary surface is the whole desktop, and the clipper confines blits to the visible
        // part of the window. SetClipper takes its own reference, so the local one is released
        // whether or not the set-up worked.
        IDirectDrawClipper* clipper = nullptr;
        const bool clipped = SUCCEEDED(m_directDraw->CreateClipper(0, &clipper, nullptr)) &&
                             clipper && SUCCEEDED(clipper->SetHWnd(0, hWnd)) &&
                             SUCCEEDED(m_primary->SetClipper(clipper));
        SafeRelease(clipper);
        if (!clipped)
            return false;
        // Tries the formats in table order and stops at the first one the driver can create. The
        // converter and the printed name are taken from the same index.
        for (int i = 0; i < kDDrawFormatCount && !m_offscreen; ++i) {
            FillOffscreenDesc(&desc, width, height, g_ddpfFourCC[i]);
            if (SUCCEEDED(m_directDraw->CreateSurface(&desc, &m_offscreen, nullptr)) &&
                m_offscreen) {
                m_convert = g_colorConvertFuncs[i];
                m_format = kFormatNames[i];
            } else {
                m_offscreen = nullptr;
            }
        }
        if (!m_offscreen)
            return false;
        RECT client = {0, 0, 0, 0};
        GetClientRect(hWnd, &client);
        POINT origin = {0, 0};
        ClientToScreen(hWnd, &origin);
        // Blits to the primary use screen coordinates, so the client area is shifted by its
        // origin. It is worked out once: moving or resizing the window after open() would leave
        // the target stale.
        m_dest = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        // The frame's FourCC surface cannot serve GDI drawing, so the callback gets an RGB one. It
        // has the client size, not the frame size, so a 1920x1080 frame is already shrunk to
        // 1280x720 in the first blit.
        if (withCallback) {
            DDPIXELFORMAT rgb32;
            std::memset(&rgb32, 0, sizeof(rgb32));
            rgb32.dwSize = sizeof(rgb32);
            rgb32.dwFlags = DDPF_RGB;
            rgb32.dwRGBBitCount = 32;
            // The masks describe 0x00RRGGBB pixels with the top byte unused.
            rgb32.dwRBitMask = 0x00FF0000;
            rgb32.dwGBitMask = 0x0000FF00;
            rgb32.dwBBitMask = 0x000000FF;
            FillOffscreenDesc(&desc, client.right, client.bottom, rgb32);
            if (FAILED(m_directDraw->CreateSurface(&desc, &m_callbackSurface, nullptr)) ||
                !m_callbackSurface)
                return false;
        }
        return true;
    }

    // Whether the callback runs depends on the surface open() made, not on this argument: without
    // withCallback it is ignored. A false result counts as one failed frame in main().
    bool frame(const YUVFrameInfo* info, RenderCallback callback, unsigned int userValue) {
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        // DDLOCK_WAIT retries while the surface is still busy, so waiting for an earlier
        // asynchronous blit from it is part of the measured time.
        if (FAILED(m_offscreen->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
            return false;
        if (!desc.lpSurface) {
            m_offscreen->Unlock(nullptr);
            return false;
        }
        unsigned char* plane0 = static_cast<unsigned char*>(desc.lpSurface);
        // Uses the pitch, not the width, because drivers may pad rows. In a planar layout each
        // chroma plane takes a quarter of planeSize: with a pitch of 768 and 576 rows, planeSize
        // is 442368 and the third plane starts at 552960.
        const unsigned planeSize = static_cast<unsigned>(desc.lPitch) * desc.dwHeight;
        m_convert(info, plane0, plane0 + planeSize, plane0 + (planeSize * 5) / 4,
                  static_cast<int>(desc.lPitch), static_cast<int>(desc.dwWidth),
                  static_cast<int>(desc.dwHeight));
        // Must come before the blits, since a locked surface cannot be a blit source.
        m_offscreen->Unlock(nullptr);
        HRESULT hr;
        if (m_callbackSurface) {
            if (m_callbackSurface->Blt(nullptr, m_offscreen, nullptr, 0, nullptr) == DD_OK) {
                HDC hDC = nullptr;
                if (m_callbackSurface->GetDC(&hDC) == DD_OK)
                    callback(m_hWnd, hDC, userValue);
                if (FAILED(m_callbackSurface->ReleaseDC(hDC)))
                    return false;
            }
            // DDBLT_ASYNC queues the blit and returns, so the timing covers handing the frame
            // over, not its arrival on screen. The full source is stretched to m_dest.
            hr = m_primary->Blt(&m_dest, m_callbackSurface, nullptr, DDBLT_ASYNC, nullptr);
        } else {
            hr = m_primary->Blt(&m_dest, m_offscreen, nullptr, DDBLT_ASYNC, nullptr);
        }
        return SUCCEEDED(hr);
    }

    const char* format() const { return m_format; }

private:
    HWND m_hWnd = nullptr;
    IDirectDraw7* m_directDraw = nullptr;
    IDirectDrawSurface7* m_primary = nullptr;
    IDirectDrawSurface7* m_offscreen = nullptr;
    IDirectDrawSurface7* m_callbackSurface = nullptr;
    ColorConvertFunc m_convert = nullptr;
    const char* m_format = "none";
    RECT m_dest = {0, 0, 0, 0};
};

// ---- Timing -----------------------------------------------------------------

// Both paths present into the same window, each from its own device's
// queue; Wine's X11 driver can fail the process when the two presents
// overlap. Each timed stretch starts once the other path's queue is idle.
void Settle() {
    Sleep(kSettleMs);
    PumpMessages();
}

template <typename Work>
double MsPerFrame(Work& work, int frames) {
    // Runs before the clock starts, so its 100 ms are not measured. It does add about 3 s of
    // waiting to each configuration: 2 paths x 15 rounds.
    Settle();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        work();
        // Message handling is inside the timed stretch, equally for both paths.
        PumpMessages();
    }
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(stop - start).count() / frames;
}

} // namespace

// Returns 1 when set-up fails, a frame fails or the callback count is off. The speed ratio is
// printed but does not affect the exit code.
int main() {
    if (ReportsWindows10()) {
        std::printf("ddraw_frame: this system reports Windows 10, where the module draws with "
                    "Direct3D 11; run it as Windows 7\n");
        return 1;
    }
    Module dll;
    if (!LoadModule(&dll))
        return 1;
    HWND hWnd = CreateBenchWindow();
    if (!hWnd) {
        std::printf("ddraw_frame: cannot create the window\n");
        return 1;
    }
    void* handle = dll.open(hWnd);
    if (!handle) {
        std::printf("ddraw_frame: IWinDrawOpen failed\n");
        return 1;
    }

    int status = 0;
    std::printf("ddraw_frame into a %dx%d window (best of %d x %d frames after %d warm-up "
                "frames)\n",
                kWindowWidth, kWindowHeight, kRounds, kFramesPerRound, kWarmUpFrames);
    for (const Size& size : kSizes) {
        Frame frame(size.width, size.height);
        for (int withCallback = 0; withCallback < 2; ++withCallback) {
            // Scoped to one configuration, so its surfaces are released before the next
            // configuration creates its own.
            PlainDirectDraw plain;
            if (!plain.open(hWnd, size.width, size.height, withCallback != 0)) {
                std::printf("ddraw_frame: the plain DirectDraw set-up failed\n");
                status = 1;
                // Skips this configuration but still measures the others; the exit code stays 1.
                continue;
            }
            int moduleCalls = 0, plainCalls = 0;
            int moduleFailures = 0, plainFailures = 0;
            // Registered anew for each configuration because moduleCalls is a local of this loop
            // body and its address is valid for this pass only.
            dll.setCallback(handle, withCallback ? CountingCallback : nullptr,
                            static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(&moduleCalls)));
            auto viaModule = [&] {
                // renderEx takes a non-const pointer, so each call gets a fresh descriptor. The
                // copy duplicates the plane pointers, not the pixels.
                YUVFrameInfo info = frame.info;
                if (dll.renderEx(handle, &info, nullptr, 0) != 1)
                    ++moduleFailures;
            };
            const unsigned int plainUser =
                static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(&plainCalls));
            auto viaPlain = [&] {
                if (!plain.frame(&frame.info, CountingCallback, plainUser))
                    ++plainFailures;
            };
            // The module's first frame of a new size or callback builds its surfaces.
            MsPerFrame(viaModule, kWarmUpFrames);
            MsPerFrame(viaPlain, kWarmUpFrames);
            // Drops the warm-up calls so that the counts can be compared with the timed frames.
            // The failure counters are not reset: a failed warm-up frame still fails the run.
            moduleCalls = plainCalls = 0;
            // Larger than any real time, so the first round replaces it. Keeping the fastest
            // round's average filters out rounds slowed by other activity.
            double moduleMs = 1e300, plainMs = 1e300;
            for (int round = 0; round < kRounds; ++round) {
                if (round % 2 == 0) {
                    moduleMs = std::min(moduleMs, MsPerFrame(viaModule, kFramesPerRound));
                    plainMs = std::min(plainMs, MsPerFrame(viaPlain, kFramesPerRound));
                } else {
                    plainMs = std::min(plainMs, MsPerFrame(viaPlain, kFramesPerRound));
                    moduleMs = std::min(moduleMs, MsPerFrame(viaModule, kFramesPerRound));
                }
            }
            std::printf("  %4dx%-4d %s %-13s Framix %8.3f ms/frame, plain DirectDraw %8.3f "
                        "ms/frame, ratio %.3f (goal <= 1.05)\n",
                        size.width, size.height, plain.format(),
                        withCallback ? "with callback" : "no callback", moduleMs, plainMs,
                        moduleMs / plainMs);
            const int timed = kRounds * kFramesPerRound;
            if (moduleFailures || plainFailures) {
                std::printf("    failed frames: Framix %d, plain %d\n", moduleFailures,
                            plainFailures);
                status = 1;
            }
            // Tests for equality, so extra callbacks are reported as well as missing ones: both
            // counts must be exactly 300.
            if (withCallback && (moduleCalls != timed || plainCalls != timed)) {
                std::printf("    callbacks: Framix %d, plain %d of %d frames\n", moduleCalls,
                            plainCalls, timed);
                status = 1;
            }
        }
    }
    // The last registered user value points at a counter that is gone once the loop ends, so the
    // callback is removed first. The handle is closed while its window still exists, and the
    // library is unloaded last because dll's pointers lead into it.
    dll.setCallback(handle, nullptr, 0);
    dll.close(handle);
    DestroyWindow(hWnd);
    PumpMessages();
    FreeLibrary(dll.module);
    return status;
}

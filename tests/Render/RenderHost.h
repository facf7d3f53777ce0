// What the render test programs share: they act as a host would, loading
// Framix.dll from their own folder, opening windows, building I420 frames
// and reading the composed picture back through the draw callback.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "BuildPath.h"
#include "Framix.h"

namespace RenderHost {

// ---- The module's log, seen on the debugger output ----------------------

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C; a vectored handler sees
// it before the system swallows it, for every module of the process.
class DebugLog {
public:
    static void install() { AddVectoredExceptionHandler(1, &DebugLog::handler); }
    // Everything logged since the program started.
    static std::string text() {
        std::lock_guard<std::mutex> lock(mutex());
        return buffer();
    }
    // A point in the log to count from.
    static std::size_t mark() {
        std::lock_guard<std::mutex> lock(mutex());
        return buffer().size();
    }
    // Occurrences of needle logged since the mark.
    static int count(const std::string& needle, std::size_t since = 0) {
        std::string all = text();
        int n = 0;
        for (std::size_t at = all.find(needle, since); at != std::string::npos;
             at = all.find(needle, at + needle.size()))
            ++n;
        return n;
    }

    // The first whole line logged since the mark that holds needle.
    static std::string line(const std::string& needle, std::size_t since = 0) {
        std::string all = text();
        std::size_t at = all.find(needle, since);
        if (at == std::string::npos)
            return std::string();
        std::size_t begin = all.rfind('\n', at);
        begin = begin == std::string::npos ? 0 : begin + 1;
        std::size_t end = all.find('\n', at);
        return all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& buffer() {
        static std::string b;
        return b;
    }
    static LONG CALLBACK handler(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        std::size_t length = record->ExceptionInformation[0];
        std::lock_guard<std::mutex> lock(mutex());
        buffer().append(text, length ? length - 1 : 0);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
};

// ---- The module, loaded as a host loads it ------------------------------

struct Exports {
    HMODULE module = nullptr;
    void*(WINAPI* open)(HWND) = nullptr;
    int(WINAPI* render)(void*, YUVFrameInfo*) = nullptr;
    int(WINAPI* close)(void*) = nullptr;
    int(WINAPI* setCallback)(void*, RenderCallback, unsigned int) = nullptr;
    int(WINAPI* renderEx)(void*, YUVFrameInfo*, const RECT*, int) = nullptr;
    int(WINAPI* antiAlias)(void*, int) = nullptr;
};

inline Exports& exports() {
    static Exports e;
    return e;
}

// Sets the module's log level through its configuration file (read when
// it loads), gives it a fresh log folder, and loads it from this folder.
inline bool loadModule(int logLevel) {
    std::string folder = ownFolder();
    std::string ini = folder + "VexloConfig.ini";
    FILE* file = std::fopen(ini.c_str(), "w");
    if (!file)
        return false;
    std::fprintf(file, "[DEBUG]\nloglevel=%d\n", logLevel);
    std::fclose(file);
    CreateDirectoryA((folder + "vexlo_log").c_str(), nullptr);
    DeleteFileA((folder + "vexlo_log\\Framix.log").c_str());

    Exports& e = exports();
    e.module = LoadLibraryA((folder + "Framix.dll").c_str());
    if (!e.module)
        return false;
    e.open = reinterpret_cast<decltype(e.open)>(reinterpret_cast<void*>(GetProcAddress(e.module, "IWinDrawOpen")));
    e.render = reinterpret_cast<decltype(e.render)>(reinterpret_cast<void*>(GetProcAddress(e.module, "IWinDrawRender")));
    e.close = reinterpret_cast<decltype(e.close)>(reinterpret_cast<void*>(GetProcAddress(e.module, "IWinDrawClose")));
    e.setCallback = reinterpret_cast<decltype(e.setCallback)>(
        reinterpret_cast<void*>(GetProcAddress(e.module, "IWinSetRenderCallback")));
    e.renderEx = reinterpret_cast<decltype(e.renderEx)>(reinterpret_cast<void*>(GetProcAddress(e.module, "IWinDrawRenderEx")));
    e.antiAlias = reinterpret_cast<decltype(e.antiAlias)>(
        reinterpret_cast<void*>(GetProcAddress(e.module, "IWinAntiAliasEnable")));
    return e.open && e.render && e.close && e.setCallback && e.renderEx && e.antiAlias;
}

// Unloads the module that loadModule loaded.
inline void unloadModule() {
    Exports& e = exports();
    if (e.module)
        FreeLibrary(e.module);
    e = Exports();
}

// ---- Calls that could hang ------------------------------------------------

// Runs body on a thread of its own. A body that has not returned in time
// ends the whole program with a message: a lock that is never released would
// otherwise hang every test after it.
inline void runBounded(DWORD milliseconds, const char* what, std::function<void()> body) {
    struct Thunk {
        static DWORD WINAPI run(LPVOID parameter) {
            (*static_cast<std::function<void()>*>(parameter))();
            return 0;
        }
    };
    HANDLE thread = CreateThread(nullptr, 0, &Thunk::run, &body, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    if (WaitForSingleObject(thread, milliseconds) != WAIT_OBJECT_0) {
        std::printf("FAILED: %s did not return within %lu ms\n", what,
                    static_cast<unsigned long>(milliseconds));
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    CloseHandle(thread);
}

// ---- Windows --------------------------------------------------------------

inline void pumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A top-level window whose client area is the whole window. Popups are not
// managed windows, so hiding or destroying one waits for nobody.
class TestWindow {
public:
    TestWindow(int clientWidth, int clientHeight) {
        static ATOM atom = 0;
        if (!atom) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = DefWindowProcA;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "FramixRenderTestWindow";
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            atom = RegisterClassA(&wc);
        }
        m_hWnd = CreateWindowExA(0, "FramixRenderTestWindow", "render test", WS_POPUP, 40, 40,
                                 clientWidth, clientHeight, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
        pumpMessages();
    }
    ~TestWindow() { destroy(); }
    void destroy() {
        if (m_hWnd) {
            DestroyWindow(m_hWnd);
            m_hWnd = nullptr;
            pumpMessages();
        }
    }
    void resizeClient(int clientWidth, int clientHeight) {
        SetWindowPos(m_hWnd, nullptr, 0, 0, clientWidth, clientHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pumpMessages();
    }
    SIZE clientSize() const {
        RECT rect = {0, 0, 0, 0};
        GetClientRect(m_hWnd, &rect);
        SIZE size = {rect.right - rect.left, rect.bottom - rect.top};
        return size;
    }
    HWND hwnd() const { return m_hWnd; }

    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

private:
    HWND m_hWnd = nullptr;
};

// ---- Frames ---------------------------------------------------------------

struct Yuv {
    int y, u, v;
};

// The colour that the module's shader makes of one 8-bit sample triple,
// as the 8-bit target stores it.
inline COLORREF expectedColour(const Yuv& s) {
    float Y = s.y / 255.0f, U = s.u / 255.0f, V = s.v / 255.0f;
    float y = 1.16438355f * (Y - 0.0625f);
    float u = U - 0.5f;
    float v = V - 0.5f;
    float rgb[3] = {y + 1.596f * v, y - 0.391f * u - 0.813f * v, y + 2.018f * u};
    int c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = static_cast<int>(std::lround(std::min(1.0f, std::max(0.0f, rgb[i])) * 255.0f));
    return RGB(c[0], c[1], c[2]);
}

inline bool coloursClose(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

inline std::string colourText(COLORREF c) {
    char text[32];
    std::snprintf(text, sizeof(text), "(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// A picture of columns x rows equal blocks, each of one colour.
struct Pattern {
    int columns = 1;
    int rows = 1;
    std::vector<Yuv> colours;   // row by row
    const Yuv& at(int column, int row) const { return colours[row * columns + column]; }
};

inline Pattern solidPattern(const Yuv& colour) {
    Pattern p;
    p.colours.push_back(colour);
    return p;
}

// A grid whose blocks all differ clearly from each other.
inline Pattern gridPattern(int columns, int rows) {
    Pattern p;
    p.columns = columns;
    p.rows = rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            p.colours.push_back(Yuv{40 + (170 * c) / std::max(1, columns - 1),
                                    60 + (136 * r) / std::max(1, rows - 1),
                                    200 - (140 * r) / std::max(1, rows - 1) - 10 * c});
    return p;
}

// One I420 frame of a pattern, 8-bit, or 10-bit in 16-bit words.
class Frame {
public:
    // extraStride: bytes after each row (for 10-bit frames a multiple of 2).
    Frame(const Pattern& pattern, int width, int height, int bitDepth = 8, int extraStride = 0)
        : m_pattern(pattern), m_width(width), m_height(height), m_bitDepth(bitDepth) {
        // An odd size's last pixels have chroma samples of their own.
        int widths[3] = {width, (width + 1) / 2, (width + 1) / 2};
        int heights[3] = {height, (height + 1) / 2, (height + 1) / 2};
        int bytesPerSample = bitDepth == 10 ? 2 : 1;
        std::uint32_t noise = 12345;
        for (int p = 0; p < 3; ++p) {
            m_eight[p].assign(static_cast<std::size_t>(widths[p]) * heights[p], 0);
            int stride = widths[p] * bytesPerSample + extraStride;
            m_planes[p].assign(static_cast<std::size_t>(stride) * heights[p], 0xEE);
            for (int y = 0; y < heights[p]; ++y) {
                for (int x = 0; x < widths[p]; ++x) {
                    // Sample positions in luma pixels, at the sample's centre.
                    int lx = p == 0 ? x : 2 * x + 1;
                    int ly = p == 0 ? y : 2 * y + 1;
                    const Yuv& c = colourAt(lx, ly);
                    int value = p == 0 ? c.y : (p == 1 ? c.u : c.v);
                    m_eight[p][static_cast<std::size_t>(y) * widths[p] + x] =
                        static_cast<unsigned char>(value);
                    unsigned char* row = m_planes[p].data() + static_cast<std::size_t>(y) * stride;
                    if (bitDepth == 10) {
                        // Bits 0-1 and 10-15 carry noise that must not show.
                        noise = noise * 1103515245u + 12345u;
                        std::uint16_t word = static_cast<std::uint16_t>(
                            (value << 2) | ((noise >> 16) & 3) | ((noise >> 8) & 0xFC00));
                        row[2 * x] = static_cast<unsigned char>(word & 0xFF);
                        row[2 * x + 1] = static_cast<unsigned char>(word >> 8);
                    } else {
                        row[x] = static_cast<unsigned char>(value);
                    }
                }
            }
            m_info.pData[p] = m_planes[p].data();
            m_info.nStride[p] = stride;
            m_info.nWidth[p] = widths[p];
            m_info.nHeight[p] = heights[p];
        }
        m_info.nBitDepth = bitDepth;
    }

    // A fresh descriptor of the caller's own planes.
    YUVFrameInfo info() const { return m_info; }
    const YUVFrameInfo& original() const { return m_info; }
    // The 8-bit samples of plane p, packed.
    const std::vector<unsigned char>& eightBit(int p) const { return m_eight[p]; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const Pattern& pattern() const { return m_pattern; }

    const Yuv& colourAt(int x, int y) const {
        int column = std::min(m_pattern.columns - 1, x * m_pattern.columns / m_width);
        int row = std::min(m_pattern.rows - 1, y * m_pattern.rows / m_height);
        return m_pattern.at(column, row);
    }

private:
    Pattern m_pattern;
    int m_width, m_height, m_bitDepth;
    std::vector<unsigned char> m_planes[3];
    std::vector<unsigned char> m_eight[3];
    YUVFrameInfo m_info = {};
};

// ---- Reading the picture back through the draw callback -------------------

struct Sample {
    int x, y;
    COLORREF colour;
};

// Handed to the module as the callback's user value.
struct Probe {
    int calls = 0;
    HWND hwnd = nullptr;
    unsigned int userValue = 0;
    bool hadDC = false;
    int dcWidth = 0, dcHeight = 0;
    std::vector<Sample> samples;
    int step = 7;   // sampling grid in window pixels

    void reset() {
        calls = 0;
        hwnd = nullptr;
        userValue = 0;
        hadDC = false;
        dcWidth = dcHeight = 0;
        samples.clear();
    }
};

inline int WINAPI probeCallback(HWND hWnd, HDC hDC, unsigned int userValue) {
    Probe* probe = reinterpret_cast<Probe*>(static_cast<std::uintptr_t>(userValue));
    probe->calls++;
    probe->hwnd = hWnd;
    probe->userValue = userValue;
    probe->hadDC = hDC != nullptr;
    probe->samples.clear();
    if (!hDC)
        return 0;
    BITMAP bitmap = {};
    HGDIOBJ object = GetCurrentObject(hDC, OBJ_BITMAP);
    if (object && GetObjectA(object, sizeof(bitmap), &bitmap)) {
        probe->dcWidth = bitmap.bmWidth;
        probe->dcHeight = std::abs(bitmap.bmHeight);
    }
    for (int y = probe->step / 2; y < probe->dcHeight; y += probe->step)
        for (int x = probe->step / 2; x < probe->dcWidth; x += probe->step)
            probe->samples.push_back(Sample{x, y, GetPixel(hDC, x, y)});
    return 0;
}

// A draw callback that calls the module once, at its first frame, and
// keeps what that call returned.
struct Reentry {
    std::function<int()> call;
    int calls = 0;
    int result = 0;
};

inline int WINAPI reentryCallback(HWND, HDC, unsigned int userValue) {
    Reentry* reentry = reinterpret_cast<Reentry*>(static_cast<std::uintptr_t>(userValue));
    if (reentry->calls++ == 0)
        reentry->result = reentry->call();
    return 0;
}

inline unsigned int reentryValue(Reentry* reentry) {
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(reentry));
}

// The sample nearest to a window point.
inline COLORREF colourNear(const Probe& probe, int x, int y) {
    COLORREF best = CLR_INVALID;
    long bestDistance = 0x7FFFFFFF;
    for (const Sample& s : probe.samples) {
        long d = static_cast<long>(s.x - x) * (s.x - x) + static_cast<long>(s.y - y) * (s.y - y);
        if (d < bestDistance) {
            bestDistance = d;
            best = s.colour;
        }
    }
    return best;
}

inline unsigned int probeValue(Probe* probe) {
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(probe));
}

// Source rectangle in video pixels (may run backwards for a mirror).
struct Source {
    double left, top, right, bottom;
};

inline double wrapInto(double value, double period) {
    double r = std::fmod(value, period);
    return r < 0 ? r + period : r;
}

// Distance of a video coordinate from the nearest block edge (the frame's
// edges count: the sampler wraps there).
inline double edgeDistance(double v, int size, int blocks) {
    double w = wrapInto(v, size);
    double best = 1e9;
    for (int b = 0; b <= blocks; ++b) {
        double edge = static_cast<double>(b) * size / blocks;
        best = std::min(best, std::fabs(w - edge));
    }
    return best;
}

struct PictureCheck {
    int checked = 0;
    int wrong = 0;
    std::string firstWrong;
};

// The default colour rule: the shader's reading of the sample, within
// the tolerance.
struct ShaderColour {
    int tolerance = 3;
    bool operator()(COLORREF got, const Yuv& sample) const {
        return coloursClose(got, expectedColour(sample), tolerance);
    }
    std::string describe(const Yuv& sample) const { return colourText(expectedColour(sample)); }
};

// Compares every sample that lies clearly inside one block with the colour
// the frame has there. margin: video pixels kept away from block edges on
// top of the span of one window pixel.
template <typename Rule = ShaderColour>
PictureCheck checkPicture(const Probe& probe, const Frame& frame, const Source& source,
                          double margin = 4.0, const Rule& rule = Rule()) {
    PictureCheck result;
    if (probe.dcWidth <= 0 || probe.dcHeight <= 0)
        return result;
    double scaleX = (source.right - source.left) / probe.dcWidth;
    double scaleY = (source.bottom - source.top) / probe.dcHeight;
    for (const Sample& s : probe.samples) {
        double vx = source.left + scaleX * (s.x + 0.5);
        double vy = source.top + scaleY * (s.y + 0.5);
        if (frame.pattern().columns > 1 &&
            edgeDistance(vx, frame.width(), frame.pattern().columns) < margin + std::fabs(scaleX))
            continue;
        if (frame.pattern().rows > 1 &&
            edgeDistance(vy, frame.height(), frame.pattern().rows) < margin + std::fabs(scaleY))
            continue;
        int px = static_cast<int>(wrapInto(vx, frame.width()));
        int py = static_cast<int>(wrapInto(vy, frame.height()));
        const Yuv& want = frame.colourAt(px, py);
        result.checked++;
        if (!rule(s.colour, want) && result.wrong++ == 0)
            result.firstWrong = "at window (" + std::to_string(s.x) + "," + std::to_string(s.y) +
                                ") got " + colourText(s.colour) + " want " + rule.describe(want);
    }
    return result;
}

// Studio-range colours and a frame of four coloured quadrants.
const Yuv kBlack = {16, 128, 128};
const Yuv kWhite = {235, 128, 128};
const Yuv kRed = {81, 90, 240};
const Yuv kGreen = {145, 54, 34};
const Yuv kBlue = {41, 240, 110};

inline Pattern quadrantPattern() {
    Pattern p;
    p.columns = 2;
    p.rows = 2;
    p.colours = {kRed, kGreen, kBlue, kWhite};
    return p;
}

inline Source wholeFrame(const Frame& frame) {
    return Source{0, 0, static_cast<double>(frame.width()), static_cast<double>(frame.height())};
}

// The main of a host-like test program: watch the module's log, load the
// module at the given log level, run the tests.
inline int runHostTests(int argc, char** argv, int logLevel = 6) {
    DebugLog::install();
    if (!loadModule(logLevel)) {
        std::printf("cannot load Framix.dll beside the test program\n");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace RenderHost

// Framix.dll through its exports on a system that reports Windows 7, as a
// host drives it: the DirectDraw path, the picture read back on the draw
// callback's device context and, without a callback, off the screen.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "ProcessFootprint.h"
#include "RenderHost.h"

using namespace RenderHost;

namespace {

Exports& dll() { return exports(); }

const Yuv kGrey = {126, 128, 128};

// The display hardware's blitter turns YUV into RGB here, not the module:
// a picture is right when each block has the colour of its samples under
// either BT.601 reading (studio range, as the Direct3D 11 shader reads it, or
// full range, as Wine's blitter does), with room for the blitter's rounding.
// Swapped chroma, a wrong byte order or a misplaced block fail either way.
const int kTolerance = 6;

COLORREF fullRangeColour(const Yuv& s) {
    double y = s.y, u = s.u - 128.0, v = s.v - 128.0;
    double rgb[3] = {y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u};
    int c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = static_cast<int>(std::lround(std::min(255.0, std::max(0.0, rgb[i]))));
    return RGB(c[0], c[1], c[2]);
}

bool colourOf(COLORREF got, const Yuv& s) {
    return coloursClose(got, expectedColour(s), kTolerance) ||
           coloursClose(got, fullRangeColour(s), kTolerance);
}

// Wine's blitter reads YUV as full range, the shader as studio range:
// either reading counts.
struct ShownColour {
    bool operator()(COLORREF got, const Yuv& sample) const { return colourOf(got, sample); }
    std::string describe(const Yuv& sample) const {
        return colourText(expectedColour(sample)) + " or " + colourText(fullRangeColour(sample));
    }
};

PictureCheck checkShown(const Probe& probe, const Frame& frame, const Source& source) {
    return checkPicture(probe, frame, source, 4.0, ShownColour());
}

// Other test programs may have windows on the same screen at the same time:
// these windows stand above them, in a part of the screen of their own.
const int kScreenX = 1100;
const int kScreenY = 500;

// One open handle on its own window.
class Handle {
public:
    Handle(int width, int height) : m_window(width, height) {
        SetWindowPos(m_window.hwnd(), HWND_TOPMOST, kScreenX, kScreenY, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        pumpMessages();
        m_handle = dll().open(m_window.hwnd());
    }
    ~Handle() { close(); }
    void close() {
        if (m_handle)
            dll().close(m_handle);
        m_handle = nullptr;
    }
    void* get() const { return m_handle; }
    TestWindow& window() { return m_window; }
    Probe& probe() { return m_probe; }
    void probeOn() { dll().setCallback(m_handle, probeCallback, probeValue(&m_probe)); }

    int draw(const Frame& frame, const RECT* source = nullptr) {
        m_probe.reset();
        YUVFrameInfo info = frame.info();
        int result = dll().renderEx(m_handle, &info, source, 0);
        pumpMessages();
        return result;
    }

private:
    TestWindow m_window;
    void* m_handle = nullptr;
    Probe m_probe;
};

#define EXPECT_PICTURE(probe, frame, source)                                                  \
    do {                                                                                      \
        PictureCheck check_ = checkShown((probe), (frame), (source));              \
        EXPECT_GT(check_.checked, 8) << "too few samples away from block edges";             \
        EXPECT_EQ(check_.wrong, 0) << check_.wrong << " of " << check_.checked << " wrong, "  \
                                   << check_.firstWrong;                                      \
    } while (0)

// One frame drawn through the callback, whose device context shows it whole.
#define EXPECT_DRAWN(handle, frame)                                  \
    do {                                                             \
        EXPECT_EQ((handle).draw(frame), 1);                          \
        EXPECT_EQ((handle).probe().calls, 1);                        \
        EXPECT_PICTURE((handle).probe(), (frame), wholeFrame(frame)); \
    } while (0)

// ---- The screen, as the display shows it ----------------------------------

// The window's client area as it stands on the screen, read back through the
// screen's device context.
class ScreenShot {
public:
    explicit ScreenShot(HWND hWnd) {
        RECT client = {0, 0, 0, 0};
        GetClientRect(hWnd, &client);
        POINT origin = {0, 0};
        ClientToScreen(hWnd, &origin);
        m_width = client.right;
        m_height = client.bottom;
        if (m_width <= 0 || m_height <= 0)
            return;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = m_width;
        bi.bmiHeader.biHeight = -m_height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, m_width, m_height, screen, origin.x, origin.y, SRCCOPY);
        GdiFlush();
        const std::uint32_t* pixels = static_cast<const std::uint32_t*>(bits);
        m_pixels.assign(pixels, pixels + static_cast<std::size_t>(m_width) * m_height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
    COLORREF at(int x, int y) const {
        std::uint32_t p = m_pixels[static_cast<std::size_t>(y) * m_width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // The same samples the callback probe takes, for checkPicture.
    Probe asProbe(int step = 7) const {
        Probe probe;
        probe.dcWidth = m_width;
        probe.dcHeight = m_height;
        for (int y = step / 2; y < m_height; y += step)
            for (int x = step / 2; x < m_width; x += step)
                probe.samples.push_back(Sample{x, y, at(x, y)});
        return probe;
    }

private:
    int m_width = 0, m_height = 0;
    std::vector<std::uint32_t> m_pixels;
};

// The blit to the screen is only queued and the window may still be on its
// way to the screen: as a video does, keep drawing the frame until the
// screen shows it, for a bounded number of frames. The last reading counts.
template <class Check>
PictureCheck drawUntilShown(Handle& handle, const Frame& frame, const RECT* crop, Check check) {
    PictureCheck result;
    for (int attempt = 0; attempt < 40; ++attempt) {
        EXPECT_EQ(handle.draw(frame, crop), 1);
        GdiFlush();
        Sleep(25);
        pumpMessages();
        result = check(ScreenShot(handle.window().hwnd()).asProbe());
        if (result.checked > 8 && result.wrong == 0)
            break;
    }
    return result;
}

#define EXPECT_ON_SCREEN(handle, frame, crop, source)                                            \
    do {                                                                                         \
        PictureCheck check_ = drawUntilShown((handle), (frame), (crop), [&](const Probe& shown) { \
            return checkShown(shown, (frame), (source));                                         \
        });                                                                                      \
        EXPECT_GT(check_.checked, 8) << "too few samples away from block edges";                \
        EXPECT_EQ(check_.wrong, 0) << check_.wrong << " of " << check_.checked << " wrong, "     \
                                   << check_.firstWrong;                                         \
    } while (0)

// ---- Tests ----------------------------------------------------------------

TEST(DDrawExports, ChoosesDirectDrawOnWindows7) {
    typedef void(WINAPI * VersionFunc)(DWORD*, DWORD*, DWORD*);
    VersionFunc version = reinterpret_cast<VersionFunc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetNtVersionNumbers")));
    ASSERT_NE(version, nullptr);
    DWORD major = 0, minor = 0, build = 0;
    version(&major, &minor, &build);
    ASSERT_EQ(major, 6u);
    ASSERT_EQ(minor, 1u);

    std::size_t mark = DebugLog::mark();
    Handle handle(160, 120);
    ASSERT_NE(handle.get(), nullptr);
    EXPECT_EQ(DebugLog::count("TestWin7 :Create CDDrawRender.\n", mark), 1);
    EXPECT_EQ(DebugLog::count("Create Render Failed", mark), 0);
    Frame frame(solidPattern(kGrey), 64, 48);
    EXPECT_EQ(handle.draw(frame), 1);
    EXPECT_EQ(DebugLog::count("Src\\DDrawRender", mark), 1);
    EXPECT_EQ(DebugLog::count("Enter Framix.DDraw Render\n", mark), 1);
    EXPECT_EQ(DebugLog::count("D3DX11Render"), 0);
    EXPECT_EQ(DebugLog::count("TestWin10"), 0);
}

struct PictureCase {
    const char* name;
    Pattern pattern;
    int frameWidth, frameHeight;
    int windowWidth, windowHeight;
};

std::vector<PictureCase> pictureCases() {
    return {
        {"solid red 720x576", solidPattern(kRed), 720, 576, 240, 180},
        {"solid green 720x576", solidPattern(kGreen), 720, 576, 240, 180},
        {"solid blue 320x240", solidPattern(kBlue), 320, 240, 200, 150},
        {"solid white 64x48", solidPattern(kWhite), 64, 48, 200, 150},
        {"solid black 64x48", solidPattern(kBlack), 64, 48, 200, 150},
        {"quadrants 720x576", quadrantPattern(), 720, 576, 320, 240},
        {"quadrants 176x144 up-scaled", quadrantPattern(), 176, 144, 352, 288},
        {"grid 4x3 640x480", gridPattern(4, 3), 640, 480, 256, 192},
    };
}

TEST(DDrawExports, PictureOnTheCallbackDeviceContext) {
    for (const PictureCase& c : pictureCases()) {
        SCOPED_TRACE(c.name);
        Handle handle(c.windowWidth, c.windowHeight);
        ASSERT_NE(handle.get(), nullptr);
        handle.probeOn();
        Frame frame(c.pattern, c.frameWidth, c.frameHeight);
        EXPECT_EQ(handle.draw(frame), 1);
        ASSERT_EQ(handle.probe().calls, 1);
        EXPECT_EQ(handle.probe().dcWidth, c.windowWidth);
        EXPECT_EQ(handle.probe().dcHeight, c.windowHeight);
        EXPECT_PICTURE(handle.probe(), frame, wholeFrame(frame));
    }
}

TEST(DDrawExports, PictureOnTheScreenWithoutCallback) {
    for (const PictureCase& c : pictureCases()) {
        SCOPED_TRACE(c.name);
        Handle handle(c.windowWidth, c.windowHeight);
        ASSERT_NE(handle.get(), nullptr);
        Frame frame(c.pattern, c.frameWidth, c.frameHeight);
        EXPECT_ON_SCREEN(handle, frame, nullptr, wholeFrame(frame));
    }
}

TEST(DDrawExports, SourceRectangleSelectsItsPart) {
    Frame frame(quadrantPattern(), 320, 240);
    struct Crop {
        RECT rect;
    } crops[] = {{{0, 0, 160, 120}}, {{160, 120, 320, 240}}, {{80, 60, 240, 180}}, {{0, 120, 320, 240}}};
    for (bool callback : {true, false}) {
        for (const Crop& crop : crops) {
            SCOPED_TRACE(testing::Message() << (callback ? "callback " : "screen ") << crop.rect.left
                                            << "," << crop.rect.top << "," << crop.rect.right << ","
                                            << crop.rect.bottom);
            Handle handle(200, 150);
            ASSERT_NE(handle.get(), nullptr);
            if (callback)
                handle.probeOn();
            Source source = {double(crop.rect.left), double(crop.rect.top),
                             double(crop.rect.right), double(crop.rect.bottom)};
            if (callback) {
                EXPECT_EQ(handle.draw(frame, &crop.rect), 1);
                EXPECT_EQ(handle.probe().calls, 1);
                EXPECT_PICTURE(handle.probe(), frame, source);
            } else {
                EXPECT_ON_SCREEN(handle, frame, &crop.rect, source);
            }
        }
    }
}

// Odd horizontal edges split the pixel pairs of the packed surface; crops
// the blitter cannot take fail the frame without calling the callback.
TEST(DDrawExports, EveryCropInsideThePictureDraws) {
    struct CropCase {
        int frameWidth, frameHeight;
        RECT rect;
        bool inside;
    } cases[] = {
        {320, 240, {81, 61, 239, 179}, true},  {320, 240, {1, 0, 320, 240}, true},
        {320, 240, {0, 1, 319, 239}, true},    {320, 240, {161, 0, 319, 240}, true},
        {321, 241, {1, 1, 321, 241}, true},    {321, 241, {0, 0, 321, 241}, true},
        {320, 240, {0, 0, 400, 240}, false},   {320, 240, {-2, 0, 320, 240}, false},
        {320, 240, {100, 0, 100, 240}, false},
    };
    for (const CropCase& c : cases) {
        const RECT& r = c.rect;
        SCOPED_TRACE(testing::Message() << c.frameWidth << "x" << c.frameHeight << " crop "
                                        << r.left << "," << r.top << "," << r.right << ","
                                        << r.bottom);
        Handle handle(200, 150);
        ASSERT_NE(handle.get(), nullptr);
        handle.probeOn();
        Frame frame(quadrantPattern(), c.frameWidth, c.frameHeight);
        EXPECT_EQ(handle.draw(frame, &r), c.inside ? 1 : 0);
        EXPECT_EQ(handle.probe().calls, c.inside ? 1 : 0);
        if (c.inside) {
            Source source = {double(r.left), double(r.top), double(r.right), double(r.bottom)};
            EXPECT_PICTURE(handle.probe(), frame, source);
        }
    }
}

// A frame that cannot be drawn leaves nothing behind that stops the next
// frames of the size before it.
TEST(DDrawExports, FramesOfTheSameSizeDrawAfterABadOne) {
    struct BadCase {
        const char* what;
        int nullPlane;   // -1: none
        int width, height;
        int result;
    } cases[] = {
        {"width 0", -1, 0, 240, 1},          {"height 0", -1, 320, 0, 1},
        {"no U plane", 1, 320, 240, 1},      {"16385 wide", -1, 16385, 240, 0},
        {"16385 high", -1, 320, 16385, 0},
    };
    Frame good(quadrantPattern(), 320, 240);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Handle handle(200, 150);
        ASSERT_NE(handle.get(), nullptr);
        handle.probeOn();
        EXPECT_DRAWN(handle, good);
        YUVFrameInfo bad = good.info();
        if (c.nullPlane >= 0)
            bad.pData[c.nullPlane] = nullptr;
        bad.nWidth[0] = c.width;
        bad.nHeight[0] = c.height;
        handle.probe().reset();
        EXPECT_EQ(dll().renderEx(handle.get(), &bad, nullptr, 0), c.result);
        EXPECT_EQ(handle.probe().calls, 0);
        for (int i = 0; i < 2; ++i)
            EXPECT_DRAWN(handle, good);
    }
}

// While the client area has no height the callback surface cannot be made;
// a new video size in that time must not keep the restored window black.
TEST(DDrawExports, AWindowWithoutHeightDrawsOnceRestored) {
    Handle handle(320, 240);
    ASSERT_NE(handle.get(), nullptr);
    handle.probeOn();
    Frame frame(quadrantPattern(), 320, 240);
    Frame other(gridPattern(3, 2), 176, 144);
    EXPECT_EQ(handle.draw(frame), 1);
    handle.window().resizeClient(320, 0);
    ASSERT_EQ(handle.window().clientSize().cy, 0);
    handle.draw(other);
    handle.draw(frame);
    handle.window().resizeClient(320, 240);
    for (int i = 0; i < 2; ++i)
        EXPECT_DRAWN(handle, frame);
}

// The handle whose frame is being drawn holds that frame's surfaces: drawing
// it again from its own callback fails at once, whatever the size, and the
// frame in hand still shows. Another handle draws as usual.
TEST(DDrawExports, ACallbackDrawingAgain) {
    Frame frame(quadrantPattern(), 320, 240);
    Frame other(gridPattern(3, 2), 176, 144);
    struct Case {
        const char* what;
        bool own;
        const Frame* drawn;
        int want;
    } cases[] = {
        {"its own handle, same size", true, &frame, 0},
        {"its own handle, another size", true, &other, 0},
        {"another handle", false, &other, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle self(200, 150), second(160, 120);
        ASSERT_NE(self.get(), nullptr);
        ASSERT_NE(second.get(), nullptr);
        Reentry reentry;
        reentry.call = [&] {
            YUVFrameInfo info = c.drawn->info();
            return dll().renderEx(c.own ? self.get() : second.get(), &info, nullptr, 0);
        };
        dll().setCallback(self.get(), reentryCallback, reentryValue(&reentry));
        EXPECT_EQ(self.draw(frame), 1);
        EXPECT_EQ(reentry.calls, 1);
        EXPECT_EQ(reentry.result, c.want);
        self.probeOn();
        EXPECT_DRAWN(self, frame);
    }
}

// Two threads whose callbacks draw each other's handle, both inside their
// callbacks at once: each holds its own handle there, so a wait for the
// other's would never end.
TEST(DDrawExports, CallbacksDrawingEachOthersHandleNeverWait) {
    Frame frame(quadrantPattern(), 64, 48);
    Handle first(96, 72), second(96, 72);
    ASSERT_NE(first.get(), nullptr);
    ASSERT_NE(second.get(), nullptr);
    // Both callbacks meet before their calls and again after them.
    std::atomic<int> inside(0), called(0);
    auto meet = [](std::atomic<int>& count) {
        ++count;
        for (int i = 0; i < 400 && count.load() < 2; ++i)
            Sleep(5);
    };
    auto drawOther = [&](Handle& other) {
        meet(inside);
        YUVFrameInfo info = frame.info();
        int result = dll().render(other.get(), &info);
        meet(called);
        return result;
    };
    Reentry firstReentry, secondReentry;
    firstReentry.call = [&] { return drawOther(second); };
    secondReentry.call = [&] { return drawOther(first); };
    dll().setCallback(first.get(), reentryCallback, reentryValue(&firstReentry));
    dll().setCallback(second.get(), reentryCallback, reentryValue(&secondReentry));
    int firstDrawn = -2, secondDrawn = -2;
    runBounded(5000, "two callbacks drawing each other's handle", [&] {
        std::thread other([&] { secondDrawn = second.draw(frame); });
        firstDrawn = first.draw(frame);
        other.join();
    });
    EXPECT_EQ(called.load(), 2);
    EXPECT_EQ(firstDrawn, 1);
    EXPECT_EQ(secondDrawn, 1);
    EXPECT_EQ(firstReentry.result, 0);
    EXPECT_EQ(secondReentry.result, 0);
}

TEST(DDrawExports, ANewFrameSizeReplacesTheSurface) {
    Handle handle(240, 180);
    ASSERT_NE(handle.get(), nullptr);
    handle.probeOn();
    Frame sizes[] = {Frame(solidPattern(kRed), 720, 576), Frame(quadrantPattern(), 320, 240),
                     Frame(gridPattern(3, 2), 1280, 720), Frame(quadrantPattern(), 96, 64),
                     Frame(solidPattern(kBlue), 720, 576)};
    for (int round = 0; round < 2; ++round) {
        for (const Frame& frame : sizes) {
            SCOPED_TRACE(testing::Message() << frame.width() << "x" << frame.height());
            EXPECT_EQ(handle.draw(frame), 1);
            EXPECT_EQ(handle.probe().calls, 1);
            EXPECT_PICTURE(handle.probe(), frame, wholeFrame(frame));
        }
    }
}

TEST(DDrawExports, SettingReplacingAndClearingTheCallback) {
    Handle handle(200, 150);
    ASSERT_NE(handle.get(), nullptr);
    Frame frame(quadrantPattern(), 320, 240);
    Probe first, second;

    EXPECT_EQ(dll().setCallback(handle.get(), probeCallback, probeValue(&first)), 0);
    EXPECT_EQ(handle.draw(frame), 1);
    EXPECT_EQ(handle.draw(frame), 1);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(first.hwnd, handle.window().hwnd());
    EXPECT_EQ(first.userValue, probeValue(&first));
    EXPECT_TRUE(first.hadDC);
    EXPECT_PICTURE(first, frame, wholeFrame(frame));

    EXPECT_EQ(dll().setCallback(handle.get(), probeCallback, probeValue(&second)), 0);
    EXPECT_EQ(handle.draw(frame), 1);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.userValue, probeValue(&second));
    EXPECT_PICTURE(second, frame, wholeFrame(frame));

    EXPECT_EQ(dll().setCallback(handle.get(), nullptr, 0), 0);
    EXPECT_EQ(handle.draw(frame), 1);
    EXPECT_EQ(second.calls, 1);
    // Without a callback the picture goes straight to the screen: another
    // picture than the last one shown through the callback.
    Frame other(gridPattern(3, 3), 320, 240);
    EXPECT_ON_SCREEN(handle, other, nullptr, wholeFrame(other));
    EXPECT_EQ(second.calls, 1);

    // Set again: drawn through the callback once more.
    EXPECT_EQ(dll().setCallback(handle.get(), probeCallback, probeValue(&first)), 0);
    EXPECT_EQ(handle.draw(frame), 1);
    EXPECT_EQ(first.calls, 3);
    EXPECT_PICTURE(first, frame, wholeFrame(frame));
}

// What the host paints on the callback's device context is what the screen
// shows.
int WINAPI paintCornerCallback(HWND, HDC hDC, unsigned int) {
    RECT corner = {0, 0, 40, 30};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(hDC, &corner, brush);
    DeleteObject(brush);
    return 0;
}

TEST(DDrawExports, WhatTheCallbackPaintsIsShown) {
    Handle handle(200, 150);
    ASSERT_NE(handle.get(), nullptr);
    Frame frame(solidPattern(kGreen), 320, 240);
    dll().setCallback(handle.get(), paintCornerCallback, 0);
    PictureCheck check = drawUntilShown(handle, frame, nullptr, [](const Probe& shown) {
        PictureCheck c;
        for (const Sample& s : shown.samples) {
            bool corner = s.x < 40 && s.y < 30;
            if (s.x >= 36 && s.x <= 44 && s.y <= 34)
                continue;   // the corner's edge, smoothed by the stretch
            c.checked++;
            bool right = corner ? coloursClose(s.colour, RGB(255, 0, 255), 2) : colourOf(s.colour, kGreen);
            if (!right && c.wrong++ == 0)
                c.firstWrong = std::to_string(s.x) + "," + std::to_string(s.y) + " " + colourText(s.colour);
        }
        return c;
    });
    EXPECT_GT(check.checked, 8);
    EXPECT_EQ(check.wrong, 0) << check.firstWrong;
}

TEST(DDrawExports, MovingAndResizingTheWindow) {
    // Alternate pictures: the screen keeps a moved window's old contents.
    Frame frames[] = {Frame(quadrantPattern(), 320, 240), Frame(gridPattern(3, 2), 320, 240)};
    for (bool callback : {true, false}) {
        SCOPED_TRACE(callback ? "callback" : "screen");
        Handle handle(200, 150);
        ASSERT_NE(handle.get(), nullptr);
        if (callback)
            handle.probeOn();
        HWND hwnd = handle.window().hwnd();
        struct Step {
            int x, y, width, height;
        } steps[] = {{0, 0, 200, 150}, {300, 80, 200, 150}, {300, 80, 360, 240},
                     {20, 300, 120, 90}, {20, 300, 120, 90}, {600, 60, 120, 90}};
        int n = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << s.x << "," << s.y << " " << s.width << "x" << s.height);
            const Frame& frame = frames[n++ % 2];
            SetWindowPos(hwnd, nullptr, kScreenX + s.x, kScreenY + s.y, s.width, s.height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            pumpMessages();
            if (callback) {
                EXPECT_EQ(handle.draw(frame), 1);
                EXPECT_EQ(handle.probe().calls, 1);
                EXPECT_EQ(handle.probe().dcWidth, s.width);
                EXPECT_EQ(handle.probe().dcHeight, s.height);
                EXPECT_PICTURE(handle.probe(), frame, wholeFrame(frame));
            } else {
                EXPECT_ON_SCREEN(handle, frame, nullptr, wholeFrame(frame));
            }
        }
    }
}

// A captioned window: minimised, the system parks it wholly at negative
// screen coordinates (popups are arranged on the screen instead).
class CaptionedWindow {
public:
    CaptionedWindow() {
        static ATOM atom = 0;
        if (!atom) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = DefWindowProcA;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "FramixDDrawCaptioned";
            atom = RegisterClassA(&wc);
        }
        m_hWnd = CreateWindowExA(0, "FramixDDrawCaptioned", "ddraw", WS_OVERLAPPEDWINDOW, 60, 60,
                                 240, 180, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
        pumpMessages();
    }
    ~CaptionedWindow() {
        DestroyWindow(m_hWnd);
        pumpMessages();
    }
    HWND hwnd() const { return m_hWnd; }

private:
    HWND m_hWnd = nullptr;
};

TEST(DDrawExports, AMinimisedWindowSkipsOneFrame) {
    CaptionedWindow window;
    void* handle = dll().open(window.hwnd());
    ASSERT_NE(handle, nullptr);
    Probe probe;
    dll().setCallback(handle, probeCallback, probeValue(&probe));
    Frame frame(quadrantPattern(), 320, 240);
    YUVFrameInfo info = frame.info();
    EXPECT_EQ(dll().render(handle, &info), 1);
    EXPECT_EQ(probe.calls, 1);

    ShowWindow(window.hwnd(), SW_MINIMIZE);
    pumpMessages();
    RECT client = {0, 0, 0, 0};
    GetClientRect(window.hwnd(), &client);
    POINT origin = {0, 0};
    ClientToScreen(window.hwnd(), &origin);
    ASSERT_LT(origin.x + client.right, 0);
    ASSERT_LT(origin.y + client.bottom, 0);
    // The frame in which the change is seen is skipped and reported drawn.
    probe.reset();
    EXPECT_EQ(dll().render(handle, &info), 1);
    EXPECT_EQ(probe.calls, 0);
    // The following frames with the same rectangle go on to the blit (which
    // the platform may refuse for a rectangle off the screen).
    dll().render(handle, &info);
    EXPECT_EQ(probe.calls, 1);

    ShowWindow(window.hwnd(), SW_SHOWNOACTIVATE);
    ShowWindow(window.hwnd(), SW_RESTORE);
    pumpMessages();
    GetClientRect(window.hwnd(), &client);
    probe.reset();
    EXPECT_EQ(dll().render(handle, &info), 1);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.dcWidth, client.right);
    EXPECT_EQ(probe.dcHeight, client.bottom);
    EXPECT_PICTURE(probe, frame, wholeFrame(frame));
    EXPECT_EQ(dll().close(handle), 1);
}

TEST(DDrawExports, AnInvalidPlaneFailsThatFrameOnly) {
    Frame frame(quadrantPattern(), 320, 240);
    for (int plane = 0; plane < 3; ++plane) {
        SCOPED_TRACE(plane);
        Handle handle(200, 150);
        ASSERT_NE(handle.get(), nullptr);
        handle.probeOn();
        std::size_t mark = DebugLog::mark();

        YUVFrameInfo bad = frame.info();
        bad.pData[plane] = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(0x10));
        handle.probe().reset();
        EXPECT_EQ(dll().renderEx(handle.get(), &bad, nullptr, 0), 0);
        EXPECT_EQ(handle.probe().calls, 0);
        EXPECT_EQ(DebugLog::count("m_colorConvert exception\n", mark), 1);

        EXPECT_EQ(handle.draw(frame), 1);
        EXPECT_EQ(handle.probe().calls, 1);
        EXPECT_PICTURE(handle.probe(), frame, wholeFrame(frame));
        EXPECT_EQ(DebugLog::count("m_colorConvert exception\n", mark), 1);
    }
    // The process carries on with its floating point intact.
    volatile double a = 1.5;
    EXPECT_EQ(a * 3.0, 4.5);
}

TEST(DDrawExports, AntiAliasingIsIgnored) {
    Handle handle(120, 90);
    ASSERT_NE(handle.get(), nullptr);
    handle.probeOn();
    Frame frame(gridPattern(4, 4), 720, 576);
    ASSERT_EQ(handle.draw(frame), 1);
    ASSERT_EQ(handle.probe().calls, 1);
    std::vector<Sample> before = handle.probe().samples;
    ASSERT_FALSE(before.empty());
    for (int value : {1, 0, -1, 255}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(dll().antiAlias(handle.get(), value), 0);
        EXPECT_EQ(handle.draw(frame), 1);
        EXPECT_EQ(handle.probe().calls, 1);
        ASSERT_EQ(handle.probe().samples.size(), before.size());
        int differing = 0;
        for (std::size_t i = 0; i < before.size(); ++i)
            differing += handle.probe().samples[i].colour != before[i].colour;
        EXPECT_EQ(differing, 0);
    }
}

TEST(DDrawExports, TheBitDepthIsIgnored) {
    Handle handle(200, 150);
    ASSERT_NE(handle.get(), nullptr);
    handle.probeOn();
    Frame frame(quadrantPattern(), 320, 240);
    for (int depth : {8, 10, 16, 0, -3}) {
        SCOPED_TRACE(depth);
        YUVFrameInfo info = frame.info();
        info.nBitDepth = depth;
        handle.probe().reset();
        EXPECT_EQ(dll().renderEx(handle.get(), &info, nullptr, 0), 1);
        EXPECT_EQ(handle.probe().calls, 1);
        EXPECT_PICTURE(handle.probe(), frame, wholeFrame(frame));
        // The descriptor is the host's: left as it was.
        EXPECT_EQ(0, std::memcmp(&info.pData, &frame.original().pData, sizeof(info.pData)));
        EXPECT_EQ(info.nBitDepth, depth);
    }
}

TEST(DDrawExports, NullFramesAndNullHandles) {
    Handle handle(120, 90);
    ASSERT_NE(handle.get(), nullptr);
    handle.probeOn();
    EXPECT_EQ(dll().render(handle.get(), nullptr), 1);
    EXPECT_EQ(dll().renderEx(handle.get(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(handle.probe().calls, 0);
    EXPECT_EQ(dll().antiAlias(nullptr, 1), -1);
    EXPECT_EQ(dll().setCallback(nullptr, probeCallback, 0), 0);
}

// ---- Resources ------------------------------------------------------------

// Bytes in use in the process's heaps: the module's own allocations and the
// DirectDraw objects and surfaces it holds (their memory lives there too).
SIZE_T heapBytesInUse() {
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    SIZE_T total = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

struct Usage {
    ProcessFootprint footprint;
    SIZE_T heapBytes = 0;
    SIZE_T processBytes = 0;
};

Usage usage() {
    Usage u;
    u.footprint = processFootprint();
    u.heapBytes = heapBytesInUse();
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    u.processBytes = counters.PagefileUsage;
    return u;
}

TEST(DDrawExports, CloseReleasesEverything) {
    TestWindow window(160, 120);
    Frame frames[] = {Frame(quadrantPattern(), 320, 240), Frame(solidPattern(kRed), 176, 144)};
    Probe probe;
    auto cycle = [&](int i) {
        void* handle = dll().open(window.hwnd());
        ASSERT_NE(handle, nullptr);
        if (i % 2)
            dll().setCallback(handle, probeCallback, probeValue(&probe));
        YUVFrameInfo info = frames[i % 2].info();
        EXPECT_EQ(dll().render(handle, &info), 1);
        EXPECT_EQ(dll().close(handle), 1);
        pumpMessages();
    };
    // The first rounds load what the system keeps for the process.
    for (int i = 0; i < 10 && !HasFatalFailure(); ++i)
        cycle(i);
    Usage before = usage();
    const int kRounds = 200;
    for (int i = 0; i < kRounds && !HasFatalFailure(); ++i)
        cycle(i);
    Usage after = usage();
    const ProcessFootprint& was = before.footprint;
    const ProcessFootprint& is = after.footprint;
    EXPECT_TRUE(grewAtMost("handles", was.handles, is.handles, 4));
    EXPECT_TRUE(grewAtMost("GDI objects", was.gdiObjects, is.gdiObjects, 4));
    EXPECT_TRUE(grewAtMost("USER objects", was.userObjects, is.userObjects, 4));
    // One surface left behind per round would be well over 100 KB a round.
    EXPECT_TRUE(grewAtMost("heap bytes", before.heapBytes, after.heapBytes, 256 * 1024));
    EXPECT_GT(probe.calls, 0);

    // The test runs with one allocator arena on the Unix side, or every
    // DirectDraw object's worker thread would leave an arena behind.
    EXPECT_TRUE(
        grewAtMost("process bytes", before.processBytes, after.processBytes, 4 * 1024 * 1024));
}

} // namespace

int main(int argc, char** argv) { return runHostTests(argc, argv); }

// The display-device list and the monitor geometry, against the platform's
// own answers on the Xvfb screen; and the surface formats the DirectDraw
// back end tries.
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>

#include "DDrawDeviceList.h"
#include "DDrawFormats.h"

namespace {

// Made-up GUIDs for entries that the tests add themselves. kGuidB is also the preset value that a
// lookup has to overwrite.
const GUID kGuidA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kGuidB = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {9, 10, 11, 12, 13, 14, 15, 16}};
const GUID kZeroGuid = {};
// A made-up handle that stands for a monitor other than the one the test windows are on. The tests
// only pass it in and compare it.
HMONITOR const kOtherMonitor = reinterpret_cast<HMONITOR>(0x5EED0001);

bool SameGuid(const GUID& a, const GUID& b) {
    // A GUID has 4 + 2 + 2 + 8 = 16 bytes and no padding, so comparing the bytes compares the
    // values.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult RectIs(const RECT& actual, LONG left, LONG top, LONG right,
                                  LONG bottom) {
    const RECT expected = {left, top, right, bottom};
    if (SameRect(actual, expected))
        return ::testing::AssertionSuccess();
    // Returning the text with the result lets EXPECT_TRUE print both rectangles, which a plain
    // bool could not.
    return ::testing::AssertionFailure()
           << "rectangle " << actual.left << ", " << actual.top << ", " << actual.right << ", "
           << actual.bottom << " instead of " << left << ", " << top << ", " << right << ", "
           << bottom;
}

// A real top-level window that lives as long as the scope it is declared in. Copying is deleted
// because two owners would both destroy the same handle.
class Window {
public:
    Window(DWORD style, int x, int y, int width, int height) {
        // The window class is registered once per process: a second registration under the same
        // name would fail, so the atom is kept between constructions.
        static ATOM atom = 0;
        if (!atom) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = DefWindowProcA;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "FramixDeviceListTestWindow";
            atom = RegisterClassA(&wc);
        }
        m_hWnd = CreateWindowExA(0, "FramixDeviceListTestWindow", "device list test", style, x, y,
                                 width, height, nullptr, nullptr, GetModuleHandleA(nullptr),
                                 nullptr);
        ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
        Pump();
    }
    ~Window() { Destroy(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND hwnd() const { return m_hWnd; }
    void Destroy() {
        if (m_hWnd)
            DestroyWindow(m_hWnd);
        Pump();
    }

    static void Pump() {
        MSG msg;
        // PeekMessage returns at once when the queue is empty, where GetMessage would block. The
        // null window filter takes the messages of every window of this thread.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

private:
    HWND m_hWnd = nullptr;
};

// The client area in screen coordinates as the platform reports it.
RECT PlatformScreenRect(HWND hWnd) {
    RECT client = {};
    // The client rectangle starts at 0, 0, so right and bottom are its width and height. Adding
    // the screen position of its origin gives the far corner: origin 100, 50 and size 640x480 give
    // 740, 530.
    GetClientRect(hWnd, &client);
    POINT origin = {0, 0};
    ClientToScreen(hWnd, &origin);
    return RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

TEST(DDrawDeviceList, ListsTheDisplayDeviceOfTheWindowsMonitor) {
    Window window(WS_POPUP, 40, 40, 320, 240);
    ASSERT_TRUE(window.hwnd());
    const HMONITOR monitor = MonitorFromWindow(window.hwnd(), MONITOR_DEFAULTTONEAREST);
    ASSERT_TRUE(monitor);

    CDDrawDeviceList list;
    const DDrawDeviceInfo* entry = nullptr;
    for (const DDrawDeviceInfo& device : list.GetDevices()) {
        EXPECT_FALSE(SameGuid(device.guid, kZeroGuid)) << "a device without a GUID was listed";
        // The first match is kept, but the loop runs on so that every listed device gets the GUID
        // check above.
        if (!entry && device.hMonitor == monitor)
            entry = &device;
    }
    ASSERT_TRUE(entry) << "no device listed for the primary monitor, " << list.GetDevices().size()
                       << " devices in all";

    // Preset to a GUID that differs from the wanted one, so a lookup that returns true without
    // writing fails the comparison below.
    GUID guid = kGuidB;
    EXPECT_TRUE(list.GetDeviceGuid(window.hwnd(), &guid));
    EXPECT_TRUE(SameGuid(guid, entry->guid));
}

TEST(DDrawDeviceList, EnumeratingAgainListsEveryDeviceOnce) {
    CDDrawDeviceList list;
    // Held by value as the baseline, so that AddDevice and Enumerate below cannot change it.
    const std::vector<DDrawDeviceInfo> first = list.GetDevices();
    ASSERT_FALSE(first.empty());
    // This extra entry has to disappear again: Enumerate must replace the list, not append to it.
    // With one real device the sizes go 1, 2 after the add, then 1 after each pass.
    list.AddDevice(&kGuidA, "added", "added", kOtherMonitor);
    ASSERT_EQ(list.GetDevices().size(), first.size() + 1);
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        list.Enumerate();
        const std::vector<DDrawDeviceInfo>& again = list.GetDevices();
        ASSERT_EQ(again.size(), first.size());
        for (std::size_t i = 0; i < again.size(); ++i) {
            EXPECT_TRUE(SameGuid(again[i].guid, first[i].guid)) << "entry " << i;
            EXPECT_EQ(again[i].hMonitor, first[i].hMonitor) << "entry " << i;
        }
    }
}

TEST(DDrawDeviceList, CallbackSkipsTheDriverWithoutGuidAndAlwaysContinues) {
    CDDrawDeviceList list;
    const std::size_t before = list.GetDevices().size();
    char description[] = "description";
    char name[] = "name";

    // DirectDraw reports the primary display driver with a null GUID. Nothing may be added for it,
    // yet the callback must return TRUE, since FALSE would end the enumeration before the
    // remaining devices.
    EXPECT_TRUE(CDDrawDeviceList::EnumCallback(nullptr, description, name, &list, kOtherMonitor));
    EXPECT_EQ(list.GetDevices().size(), before);

    GUID reported = kGuidA;
    EXPECT_TRUE(CDDrawDeviceList::EnumCallback(&reported, description, name, &list, kOtherMonitor));
    reported = kGuidB; // the list keeps its own copy
    ASSERT_EQ(list.GetDevices().size(), before + 1);
    EXPECT_TRUE(SameGuid(list.GetDevices().back().guid, kGuidA));
    EXPECT_EQ(list.GetDevices().back().hMonitor, kOtherMonitor);

    // Without a list to add to, the callback still has to ask for the next device. Neither this
    // call nor the direct AddDevice with a null GUID may change the count.
    EXPECT_TRUE(CDDrawDeviceList::EnumCallback(&reported, nullptr, nullptr, nullptr, kOtherMonitor));
    list.AddDevice(nullptr, nullptr, nullptr, kOtherMonitor);
    EXPECT_EQ(list.GetDevices().size(), before + 1);
}

TEST(DDrawDeviceList, FirstEntryOfTheMonitorWins) {
    Window window(WS_POPUP, 40, 40, 320, 240);
    const HMONITOR monitor = MonitorFromWindow(window.hwnd(), MONITOR_DEFAULTTONEAREST);
    CDDrawDeviceList list;
    // The added entries follow whatever the constructor listed. The expected one is therefore an
    // enumerated device of this monitor, or kGuidA if there is none. kGuidB sits on the other
    // monitor and in the later duplicate, so finding it means the wrong entry was picked.
    list.AddDevice(&kGuidB, "other", "other", kOtherMonitor);
    list.AddDevice(&kGuidA, "first", "first", monitor);
    list.AddDevice(&kGuidB, "second", "second", monitor);
    const DDrawDeviceInfo* expected = nullptr;
    for (const DDrawDeviceInfo& device : list.GetDevices())
        if (!expected && device.hMonitor == monitor)
            expected = &device;
    ASSERT_TRUE(expected);
    EXPECT_FALSE(SameGuid(expected->guid, kGuidB));

    GUID guid = kZeroGuid;
    EXPECT_TRUE(list.GetDeviceGuid(window.hwnd(), &guid));
    EXPECT_TRUE(SameGuid(guid, expected->guid));
    EXPECT_FALSE(list.GetDeviceGuid(window.hwnd(), nullptr));
}

TEST(DDrawDeviceList, WindowScreenRectIsTheClientAreaOnTheScreen) {
    CDDrawDeviceList list;
    {
        // No frame: the client area is the window.
        Window popup(WS_POPUP, 100, 50, 640, 480);
        // No valid answer here has these values, so a call that leaves the rectangle alone is
        // noticed.
        RECT rect = {-1, -1, -1, -1};
        list.GetWindowScreenRect(popup.hwnd(), &rect);
        EXPECT_TRUE(RectIs(rect, 100, 50, 740, 530));

        // The second query must see the new position and size, not a remembered rectangle: 300 +
        // 200 = 500 and 200 + 100 = 300.
        SetWindowPos(popup.hwnd(), nullptr, 300, 200, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
        Window::Pump();
        list.GetWindowScreenRect(popup.hwnd(), &rect);
        EXPECT_TRUE(RectIs(rect, 300, 200, 500, 300));
    }
    {
        // A caption and borders move the client area off the window's corner.
        Window framed(WS_OVERLAPPEDWINDOW, 120, 80, 500, 400);
        RECT rect = {-1, -1, -1, -1};
        list.GetWindowScreenRect(framed.hwnd(), &rect);
        // Caption and border sizes depend on the system's settings, so the expected rectangle is
        // asked from the platform. The two size checks below keep a pair of equal but empty
        // rectangles from passing.
        const RECT expected = PlatformScreenRect(framed.hwnd());
        EXPECT_TRUE(RectIs(rect, expected.left, expected.top, expected.right, expected.bottom));
        EXPECT_GT(rect.right - rect.left, 0);
        EXPECT_GT(rect.bottom - rect.top, 0);
    }
}

TEST(DDrawDeviceList, WindowScreenRectOfNoWindowIsEmpty) {
    CDDrawDeviceList list;
    Window window(WS_POPUP, 100, 50, 64, 64);
    const HWND destroyed = window.hwnd();
    window.Destroy();
    ASSERT_FALSE(IsWindow(destroyed));
    // A null handle, one that was valid until just now, and an arbitrary value. For each of them
    // the preset rectangle must be overwritten with zeros, not left as it was.
    const HWND cases[] = {nullptr, destroyed, reinterpret_cast<HWND>(0x7FFF0000)};
    for (HWND hWnd : cases) {
        SCOPED_TRACE(testing::Message() << "window " << hWnd);
        RECT rect = {11, 22, 33, 44};
        list.GetWindowScreenRect(hWnd, &rect);
        EXPECT_TRUE(RectIs(rect, 0, 0, 0, 0));
    }
    // There is nothing to compare here: the call passes by returning without touching the null
    // pointer.
    list.GetWindowScreenRect(nullptr, nullptr);
}

TEST(MonitorGeometry, IsTheWholeScreen) {
    Window window(WS_POPUP, 300, 200, 64, 64);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(screenWidth, 0);
    // The nearest monitor of no window is the primary one.
    for (HWND hWnd : {window.hwnd(), static_cast<HWND>(nullptr)}) {
        SCOPED_TRACE(testing::Message() << "window " << hWnd);
        int x = -1, y = -1, width = -1, height = -1;
        EXPECT_TRUE(GetMonitorOrigin(hWnd, &x, &y));
        // The primary monitor's top left corner is the origin of the virtual screen, so 0, 0 is
        // expected although the window itself is at 300, 200.
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_TRUE(GetMonitorSize(hWnd, &width, &height));
        EXPECT_EQ(width, screenWidth);
        EXPECT_EQ(height, screenHeight);
    }
    // Takes the output that is not null. Each call leaves out a different one, x for the origin
    // and height for the size, and must report failure.
    int value = 0;
    EXPECT_FALSE(GetMonitorOrigin(window.hwnd(), nullptr, &value));
    EXPECT_FALSE(GetMonitorSize(window.hwnd(), &value, nullptr));
}

TEST(DDrawFormats, FourCCFormatsInTheirOrderWithTheirConverters) {
    struct Expected {
        DWORD fourCC;
        ColorConvertFunc convert;
    };
    const Expected expected[] = {
        {MAKEFOURCC('U', 'Y', 'V', 'Y'), &ConvertI420ToUYVY},
        {MAKEFOURCC('Y', 'U', 'Y', '2'), &ConvertI420ToYUY2},
        {MAKEFOURCC('Y', 'V', '1', '2'), &ConvertI420ToYV12},
    };
    // The loop below indexes both tables with 0 to 2, so their lengths are asserted first. The
    // tables are parallel: entry i of one belongs to entry i of the other.
    ASSERT_EQ(sizeof(g_ddpfFourCC) / sizeof(g_ddpfFourCC[0]), 3u);
    ASSERT_EQ(sizeof(g_colorConvertFuncs) / sizeof(g_colorConvertFuncs[0]), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The whole structure is compared, so the bit count and mask fields of the table entries
        // must be zero as well. The size of 32 is eight DWORDs.
        DDPIXELFORMAT format = {};
        format.dwSize = 32;
        format.dwFlags = DDPF_FOURCC;
        format.dwFourCC = expected[i].fourCC;
        EXPECT_EQ(std::memcmp(&g_ddpfFourCC[i], &format, sizeof(format)), 0);
        EXPECT_EQ(g_colorConvertFuncs[i], expected[i].convert);
    }
}

} // namespace

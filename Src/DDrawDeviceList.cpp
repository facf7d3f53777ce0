#include "DDrawDeviceList.h"

#include <cstring>
#include <new>

namespace {

// The multi-monitor functions, resolved from USER32 at run time; without
// them no monitor is found and no monitor information is read.
struct MultiMonitorFunctions {
    typedef HMONITOR(WINAPI* MonitorFromWindowFunc)(HWND, DWORD);
    typedef BOOL(WINAPI* GetMonitorInfoFunc)(HMONITOR, LPMONITORINFO);

    MonitorFromWindowFunc monitorFromWindow = nullptr;
    GetMonitorInfoFunc getMonitorInfo = nullptr;

    MultiMonitorFunctions() {
        HMODULE user32 = GetModuleHandleA("user32.dll");
        if (!user32)
            return;
        monitorFromWindow = reinterpret_cast<MonitorFromWindowFunc>(
            reinterpret_cast<void*>(GetProcAddress(user32, "MonitorFromWindow")));
        getMonitorInfo = reinterpret_cast<GetMonitorInfoFunc>(
            reinterpret_cast<void*>(GetProcAddress(user32, "GetMonitorInfoA")));
    }
};

const MultiMonitorFunctions& MultiMonitor() {
    static const MultiMonitorFunctions functions;
    return functions;
}

HMONITOR NearestMonitor(HWND hWnd) {
    const MultiMonitorFunctions& functions = MultiMonitor();
    return functions.monitorFromWindow ? functions.monitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST)
                                       : nullptr;
}

bool NearestMonitorRect(HWND hWnd, RECT* pRect) {
    const MultiMonitorFunctions& functions = MultiMonitor();
    if (!functions.getMonitorInfo)
        return false;
    MONITORINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(MONITORINFO);
    if (!functions.getMonitorInfo(NearestMonitor(hWnd), &info))
        return false;
    *pRect = info.rcMonitor;
    return true;
}

} // namespace

static_assert(sizeof(MONITORINFO) == 40, "MONITORINFO is 40 bytes");

CDDrawDeviceList::CDDrawDeviceList() {
    Enumerate();
}

void CDDrawDeviceList::Enumerate() {
    m_devices.clear();
    DirectDrawEnumerateExA(&CDDrawDeviceList::EnumCallback, this, DDENUM_ATTACHEDSECONDARYDEVICES);
}

BOOL WINAPI CDDrawDeviceList::EnumCallback(GUID* pGuid, LPSTR pDescription, LPSTR pName,
                                           LPVOID pContext, HMONITOR hMonitor) {
    CDDrawDeviceList* list = static_cast<CDDrawDeviceList*>(pContext);
    if (pGuid && list) {
        // No exception may cross the system's enumeration frames.
        try {
            list->AddDevice(pGuid, pDescription, pName, hMonitor);
        } catch (const std::bad_alloc&) {
        }
    }
    return TRUE;
}

void CDDrawDeviceList::AddDevice(const GUID* pGuid, const char* /*pDescription*/,
                                 const char* /*pName*/, HMONITOR hMonitor) {
    if (!pGuid)
        return;
    DDrawDeviceInfo info;
    info.guid = *pGuid;
    info.hMonitor = hMonitor;
    m_devices.push_back(info);
}

bool CDDrawDeviceList::GetDeviceGuid(HWND hWnd, GUID* pGuid) const {
    if (!pGuid)
        return false;
    const HMONITOR monitor = NearestMonitor(hWnd);
    std::memset(pGuid, 0, sizeof(GUID));
    for (const DDrawDeviceInfo& device : m_devices) {
        if (device.hMonitor == monitor) {
            *pGuid = device.guid;
            return true;
        }
    }
    return false;
}

void CDDrawDeviceList::GetWindowScreenRect(HWND hWnd, RECT* pRect) const {
    if (!pRect)
        return;
    // The back end blits to this rectangle: a window without a client area
    // gets an empty one rather than whatever the caller's memory held.
    RECT client;
    if (!GetClientRect(hWnd, &client)) {
        SetRectEmpty(pRect);
        return;
    }
    POINT origin = {client.left, client.top};
    if (!ClientToScreen(hWnd, &origin)) {
        SetRectEmpty(pRect);
        return;
    }
    pRect->left = origin.x;
    pRect->top = origin.y;
    pRect->right = origin.x + (client.right - client.left);
    pRect->bottom = origin.y + (client.bottom - client.top);
}

bool GetMonitorOrigin(HWND hWnd, int* pX, int* pY) {
    RECT monitor;
    if (!pX || !pY || !NearestMonitorRect(hWnd, &monitor))
        return false;
    *pX = monitor.left;
    *pY = monitor.top;
    return true;
}

bool GetMonitorSize(HWND hWnd, int* pWidth, int* pHeight) {
    RECT monitor;
    if (!pWidth || !pHeight || !NearestMonitorRect(hWnd, &monitor))
        return false;
    *pWidth = monitor.right - monitor.left;
    *pHeight = monitor.bottom - monitor.top;
    return true;
}

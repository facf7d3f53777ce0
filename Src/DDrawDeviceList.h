// The system's DirectDraw display devices with the monitor each drives, and
// the monitor and client-area geometry of a window.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ddraw.h>

#include <vector>

struct DDrawDeviceInfo {
    GUID guid;
    HMONITOR hMonitor;
};

class CDDrawDeviceList {
public:
    // Enumerates at once.
    CDDrawDeviceList();

    // Lists the devices afresh. The primary display driver, reported without
    // a GUID, gets no entry.
    void Enumerate();
    static BOOL WINAPI EnumCallback(GUID* pGuid, LPSTR pDescription, LPSTR pName,
                                    LPVOID pContext, HMONITOR hMonitor);
    // Appends a copy of the GUID with the monitor; a null GUID adds nothing.
    void AddDevice(const GUID* pGuid, const char* pDescription, const char* pName,
                   HMONITOR hMonitor);

    // The GUID of the first device on the monitor nearest to the window; false
    // with an all-zero GUID when none is listed.
    bool GetDeviceGuid(HWND hWnd, GUID* pGuid) const;
    // The window's client area in screen coordinates; all zero for a window
    // that has no client area (null or destroyed).
    void GetWindowScreenRect(HWND hWnd, RECT* pRect) const;

    // The entries in enumeration order.
    const std::vector<DDrawDeviceInfo>& GetDevices() const { return m_devices; }

private:
    std::vector<DDrawDeviceInfo> m_devices;
};

// Left and top of the monitor nearest to the window; false, outputs
// unchanged, when its information cannot be read.
bool GetMonitorOrigin(HWND hWnd, int* pX, int* pY);
// Width and height of that monitor's full rectangle (not its work area).
bool GetMonitorSize(HWND hWnd, int* pWidth, int* pHeight);

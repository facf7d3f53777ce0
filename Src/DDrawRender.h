// The DirectDraw 7 back end for systems before Windows 10: each frame is
// converted on the processor into an off-screen FourCC YUV surface and
// blitted by the display hardware into the window's client area on the
// primary surface, which carries a clipper bound to the window. While a draw
// callback is set the picture goes through an RGB32 surface of the window's
// size, on whose device context the host paints before the picture is shown.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ddraw.h>

#include "ColorConvert.h"
#include "DDrawDeviceList.h"
#include "ITamoVideoRender.h"
#include "TamoMutex.h"

class CDDrawRender : public ITamoVideoRender {
public:
    CDDrawRender();
    ~CDDrawRender() override;

    // Initial field state (720 x 576, nothing held); releases nothing. 0.
    int Init() override;
    // 0 when the frame was drawn or skipped, -1 on failure. A frame without
    // all three planes or with a width or height of 0 or less is skipped
    // before any surface is touched; one wider or higher than 16384 pixels
    // fails. A crop of a packed YUV surface is widened to whole pixel pairs.
    int Render(YUVFrameInfo* frame, const RECT* source) override;
    // Releases the callback surface, the off-screen and primary surfaces and
    // the DirectDraw object. 0; may run more than once.
    int Close() override;
    // 0 when the DirectDraw objects could be set up for the window, else -1.
    int AddWindow(HWND hWnd) override;
    // Stored, read nowhere. 0.
    int SetOption(int value) override;
    // 1.
    int SetCallback(RenderCallback callback, unsigned int userValue) override;
    // Anti-aliasing is left to the display hardware's blitter: ignored. 0.
    int AntiAliasEnable(int enable) override;

    CDDrawRender(const CDDrawRender&) = delete;
    CDDrawRender& operator=(const CDDrawRender&) = delete;

protected:
    // The set-up steps; each returns true on success. Every step but the
    // first takes the DirectDraw object it works on, so the surfaces can be
    // built on any implementation of the interfaces.
    bool InitDirectDraw(HWND hWnd);
    // InitDirectDraw's steps after the DirectDraw object exists in
    // m_pDirectDraw: primary surface, clipper, off-screen surface, window.
    bool InitSurfaces(HWND hWnd);
    bool CreateDirectDraw(IDirectDraw7** ppDirectDraw, HWND hWnd);
    bool CreatePrimarySurface(IDirectDraw7* pDirectDraw, IDirectDrawSurface7** ppSurface);
    bool CreateClipper(IDirectDraw7* pDirectDraw, IDirectDrawSurface7* pPrimary, HWND hWnd);
    // First of the FourCC formats the driver accepts; sets m_colorConvert.
    bool CreateOffscreenSurface(IDirectDraw7* pDirectDraw, IDirectDrawSurface7** ppSurface,
                                int width, int height);
    // RGB32 at the window's client size, or the fallback size when the
    // client width is 0.
    bool CreateCallbackSurface(IDirectDraw7* pDirectDraw, IDirectDrawSurface7** ppSurface,
                               int fallbackWidth, int fallbackHeight, HWND hWnd);
    // Keeps m_rcDest and the callback surface in step with the window; false
    // when this frame is to be skipped.
    bool UpdateWindowRect();
    // Converts and shows one frame; with a callback, a refused blit to the
    // callback surface fails the frame without the callback.
    bool DXRender(YUVFrameInfo* frame, const RECT* source);

    IDirectDraw7* m_pDirectDraw;
    IDirectDrawSurface7* m_pPrimary;
    IDirectDrawSurface7* m_pOffscreen;
    IDirectDrawSurface7* m_pCallbackSurface;
    HWND m_hWnd;
    int m_nHeight;
    int m_nWidth;
    RenderCallback m_pCallback;
    unsigned int m_pUserData;
    CTamoMutex m_mutex;  // m_pCallbackSurface, m_pCallback, m_pUserData
    RECT m_rcDest;
    CDDrawDeviceList m_deviceList;
    ColorConvertFunc m_colorConvert;
    int m_nOption;

private:
    void ReleaseAll();
    // After a surface reported itself lost.
    void RestoreSurfaces();
    // A blit's result as the frame's, restoring the surfaces after a loss.
    bool BlitDone(HRESULT hr);
};

// The render facade behind a render handle: owns one drawing back end and
// serialises every call on the handle.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "Framix.h"
#include "ITamoVideoRender.h"
#include "TamoMutex.h"

// The one-time Windows 10 test of the process.
extern std::atomic<unsigned char> g_bIsWin10;
extern std::atomic<unsigned char> g_bWin10Tested;
extern std::mutex g_win10Mutex;
void TestWin10System();

class CVideoRender {
public:
    CVideoRender();
    virtual ~CVideoRender();

    // Chooses, creates and attaches the back end: 0 or more, or negative
    // (also at once from inside a Direct3D 11 draw callback).
    int OpenVideo(HWND hWnd);
    // The back end's result; -1 without a back end, from inside this
    // handle's own draw callback, at once from inside a Direct3D 11 draw
    // callback, and at once from inside any draw callback while another
    // thread holds the handle.
    int Render(YUVFrameInfo* frame, const RECT* source);
    // 0; -1, closing nothing, from inside this handle's own draw callback,
    // and from inside any draw callback while another thread holds the
    // handle.
    int Close();
    // 0; -1, changing nothing, from inside a draw callback while another
    // thread holds the handle.
    int SetCallback(RenderCallback callback, unsigned int userValue);
    // The back end's result; -1 as for SetCallback.
    int AntiAliasEnable(int enable);

    CVideoRender(const CVideoRender&) = delete;
    CVideoRender& operator=(const CVideoRender&) = delete;

private:
    ITamoVideoRender* m_pRender;
    CTamoMutex m_mutex;
    // Frames of this handle being drawn on the thread that holds m_mutex.
    int m_nRenderDepth;
};

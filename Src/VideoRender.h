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

    // Chooses, creates and attaches the back end: 0 or more, or negative.
    int OpenVideo(HWND hWnd);
    int Render(YUVFrameInfo* frame, const RECT* source);
    int Close();
    int SetCallback(RenderCallback callback, unsigned int userValue);
    int AntiAliasEnable(int enable);

    CVideoRender(const CVideoRender&) = delete;
    CVideoRender& operator=(const CVideoRender&) = delete;

private:
    ITamoVideoRender* m_pRender;
    CTamoMutex m_mutex;
};

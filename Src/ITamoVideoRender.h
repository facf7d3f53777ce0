// The drawing back end behind a render handle. The facade calls, in order:
// Init once, AddWindow once, then Render / SetCallback / AntiAliasEnable in
// any order, Close, and finally the destructor (which closes again).
// Every call comes under the handle's mutex.
#pragma once

#include "Framix.h"

class ITamoVideoRender {
public:
    virtual ~ITamoVideoRender() {}
    // Initial field state; releases nothing.
    virtual int Init() = 0;
    // Draws one frame; 0 or more is success, negative failure. A null
    // frame draws nothing and gives 0. source null means the whole frame.
    virtual int Render(YUVFrameInfo* frame, const RECT* source) = 0;
    // Releases the graphics objects; may run more than once. 0.
    virtual int Close() = 0;
    // Binds to the window and creates the graphics objects: 0 or -1.
    virtual int AddWindow(HWND hWnd) = 0;
    virtual int SetOption(int value) = 0;
    virtual int SetCallback(RenderCallback callback, unsigned int userValue) = 0;
    virtual int AntiAliasEnable(int enable) = 0;
};

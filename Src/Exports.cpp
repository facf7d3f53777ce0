// The six exports: each forwards to the render facade behind the handle.
#include <windows.h>

#include <new>

#include "Framix.h"
#include "VideoRender.h"

extern "C" {

void* WINAPI IWinDrawOpen(HWND hWnd) {
    CVideoRender* render = new (std::nothrow) CVideoRender();
    if (!render)
        return nullptr;
    if (render->OpenVideo(hWnd) < 0) {
        delete render;
        return nullptr;
    }
    return render;
}

int WINAPI IWinDrawRender(void* handle, YUVFrameInfo* frame) {
    if (!handle)
        return -1;
    return static_cast<CVideoRender*>(handle)->Render(frame, nullptr) >= 0 ? 1 : 0;
}

int WINAPI IWinDrawClose(void* handle) {
    if (!handle)
        return -1;
    CVideoRender* render = static_cast<CVideoRender*>(handle);
    // A handle that cannot be closed now stays open.
    if (render->Close() < 0)
        return 0;
    delete render;
    return 1;
}

int WINAPI IWinSetRenderCallback(void* handle, RenderCallback callback, unsigned int userValue) {
    if (handle)
        static_cast<CVideoRender*>(handle)->SetCallback(callback, userValue);
    return 0;
}

int WINAPI IWinDrawRenderEx(void* handle, YUVFrameInfo* frame, const RECT* source, int reserved) {
    if (!handle)
        return -1;
    RECT copy;
    const RECT* passed = nullptr;
    if (source) {
        copy = *source;
        passed = &copy;
    }
    return static_cast<CVideoRender*>(handle)->Render(frame, passed) >= 0 ? 1 : 0;
}

int WINAPI IWinAntiAliasEnable(void* handle, int enable) {
    if (!handle)
        return -1;
    return static_cast<CVideoRender*>(handle)->AntiAliasEnable(enable);
}

} // extern "C"

/* Framix.dll: draws decoded I420 frames scaled into a window.
 *
 * A host opens one render handle per window, hands it one frame at a time
 * and closes it when done:
 *
 *   void* h = IWinDrawOpen(hwnd);              // null when the window cannot be used
 *   IWinSetRenderCallback(h, onDraw, user);    // optional: paint over each picture
 *   IWinDrawRenderEx(h, &frame, &crop, 0);     // 1 drawn or nothing to draw, 0 failed
 *   IWinDrawClose(h);
 *
 * Windows 10 draws through Direct3D 11, older systems through DirectDraw 7.
 * Every export but IWinDrawOpen returns -1 for a null handle
 * (IWinSetRenderCallback returns 0 even then). What a draw callback may
 * call is said at RenderCallback below.
 */
#ifndef FRAMIX_H
#define FRAMIX_H

#include <windows.h>

#include "FramixFrame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called once per drawn frame, after the picture is composed and before it
 * is shown, with a device context on the picture. The result is ignored.
 *
 * From inside the callback a host may switch anti-aliasing
 * (IWinAntiAliasEnable), set or clear the callback (IWinSetRenderCallback)
 * of any handle, and close another handle (IWinDrawClose). It cannot draw
 * or close the handle whose frame is being drawn: IWinDrawRender and
 * IWinDrawRenderEx return 0, IWinDrawClose returns 0 and the handle stays
 * open.
 *
 * No call from the callback waits for a lock. A call on a handle that
 * another thread is using at that moment does nothing and returns at once
 * (drawing 0, IWinAntiAliasEnable -1, IWinDrawClose 0). Through Direct3D 11
 * (Windows 10) every handle composes its pictures under one lock, which the
 * callback's thread holds: there drawing (IWinDrawRender, IWinDrawRenderEx)
 * always returns 0 and IWinDrawOpen returns null at once. The frame that
 * called the callback is drawn all the same. */
typedef int (WINAPI *RenderCallback)(HWND hWnd, HDC hDC, unsigned int userValue);

/* The source rectangle is a RECT in video pixels (left, top, right, bottom). */

#ifndef FRAMIX_API
#define FRAMIX_API __declspec(dllimport)
#endif

FRAMIX_API void* WINAPI IWinDrawOpen(HWND hWnd);
FRAMIX_API int WINAPI IWinDrawRender(void* handle, YUVFrameInfo* frame);
FRAMIX_API int WINAPI IWinDrawClose(void* handle);
FRAMIX_API int WINAPI IWinSetRenderCallback(void* handle, RenderCallback callback, unsigned int userValue);
/* source may be null for the whole frame; reserved is not read. */
FRAMIX_API int WINAPI IWinDrawRenderEx(void* handle, YUVFrameInfo* frame, const RECT* source, int reserved);
FRAMIX_API int WINAPI IWinAntiAliasEnable(void* handle, int enable);

#ifdef __cplusplus
}
#endif

#endif /* FRAMIX_H */

// The FourCC surface formats the DirectDraw back end tries, in order, and the
// converter that fills each.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ddraw.h>

#include "ColorConvert.h"

// UYVY, YUY2, YV12.
constexpr int kDDrawFormatCount = 3;

extern const DDPIXELFORMAT g_ddpfFourCC[kDDrawFormatCount];
extern const ColorConvertFunc g_colorConvertFuncs[kDDrawFormatCount];

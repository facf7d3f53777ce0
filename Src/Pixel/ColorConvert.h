// I420 to the YUV layouts of a locked DirectDraw surface. Pure computation:
// no platform headers, builds on any compiler. The converters keep no state.
#pragma once

#include "FramixFrame.h"

// frame: 8-bit I420 (pData Y, U, V, each plane stepped by its own nStride;
// an odd width or height has the chroma of its last pixel in a sample of its
// own). destination0..2: surface planes; pitch: bytes from one surface row
// to the next; width, height: surface size in pixels.
typedef void (*ColorConvertFunc)(const YUVFrameInfo* frame, unsigned char* destination0,
                                 unsigned char* destination1, unsigned char* destination2,
                                 int pitch, int width, int height);

// Packed 4:2:2 into destination0 only: per pixel pair k of row r, bytes
// U V Y in the order U(j)[k] Y(r)[2k] V(j)[k] Y(r)[2k+1]. The chroma row j
// starts at 0 and moves on after every row r for which height - r is odd.
// With an odd width the last pixel takes the chroma of its pair: the group
// U(j)[k] Y(r)[2k] V(j)[k] Y(r)[2k] when the pitch has room for those four
// bytes, else its own two, U(j)[k] Y(r)[2k].
void ConvertI420ToUYVY(const YUVFrameInfo* frame, unsigned char* destination0,
                       unsigned char* destination1, unsigned char* destination2,
                       int pitch, int width, int height);

// As ConvertI420ToUYVY, in the order Y(r)[2k] U(j)[k] Y(r)[2k+1] V(j)[k]
// (an odd width's last group Y(r)[2k] U(j)[k] Y(r)[2k] V(j)[k]).
void ConvertI420ToYUY2(const YUVFrameInfo* frame, unsigned char* destination0,
                       unsigned char* destination1, unsigned char* destination2,
                       int pitch, int width, int height);

// Planar 4:2:0: height rows of width luma bytes at destination0 (pitch
// apart), height/2 rows of V bytes at destination1 and of U bytes at
// destination2, pitch/2 apart: (width+1)/2 bytes a row when pitch/2 has room
// for them, else width/2. A negative pitch describes no planar surface:
// nothing is written.
void ConvertI420ToYV12(const YUVFrameInfo* frame, unsigned char* destination0,
                       unsigned char* destination1, unsigned char* destination2,
                       int pitch, int width, int height);

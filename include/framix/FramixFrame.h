/* The frame descriptor, apart from the platform headers so that the pixel
 * kernels can use it on any compiler. */
#ifndef FRAMIX_FRAME_H
#define FRAMIX_FRAME_H

#ifdef __cplusplus
extern "C" {
#endif

/* One I420 frame: planes Y, U, V. nBitDepth 10 means 10-bit samples in
 * 16-bit little-endian words (strides in bytes); any other value 8-bit.
 * The Direct3D 11 path rewrites a 10-bit descriptor to describe its own
 * 8-bit copy (strides equal to the widths, nBitDepth 8). */
typedef struct YUVFrameInfo {
    unsigned char* pData[3];
    int nStride[3];
    int nWidth[3];
    int nHeight[3];
    int nBitDepth;
} YUVFrameInfo;

#ifdef __cplusplus
}
#endif

#endif /* FRAMIX_FRAME_H */

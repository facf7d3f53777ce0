#include "DDrawFormats.h"

static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes");

// Constant-initialised, so usable from any constructor at load.
const DDPIXELFORMAT g_ddpfFourCC[kDDrawFormatCount] = {
    {sizeof(DDPIXELFORMAT), DDPF_FOURCC, MAKEFOURCC('U', 'Y', 'V', 'Y'),
     {0}, {0}, {0}, {0}, {0}},
    {sizeof(DDPIXELFORMAT), DDPF_FOURCC, MAKEFOURCC('Y', 'U', 'Y', '2'),
     {0}, {0}, {0}, {0}, {0}},
    {sizeof(DDPIXELFORMAT), DDPF_FOURCC, MAKEFOURCC('Y', 'V', '1', '2'),
     {0}, {0}, {0}, {0}, {0}},
};

const ColorConvertFunc g_colorConvertFuncs[kDDrawFormatCount] = {
    &ConvertI420ToUYVY,
    &ConvertI420ToYUY2,
    &ConvertI420ToYV12,
};

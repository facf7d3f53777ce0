// framix_player: a small host that plays a clip through Framix.dll.
//
// It loads the module from its own folder with LoadLibrary and GetProcAddress,
// as any host would, opens a render handle on its window and hands it one
// I420 frame after the other: a generated moving test picture by default, or
// a raw I420 file. Through the draw callback it paints a small overlay and
// can keep the composed picture of one frame, which it saves as PNG or BMP.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Framix.h"   // types only: the entry points are looked up at run time

namespace {

// These types must agree with the exports in arguments and calling convention. GetProcAddress
// returns an untyped address, so neither compiler nor loader notices a mismatch.
typedef void*(WINAPI* OpenFn)(HWND);
typedef int(WINAPI* RenderExFn)(void*, YUVFrameInfo*, const RECT*, int);
typedef int(WINAPI* CloseFn)(void*);
typedef int(WINAPI* SetCallbackFn)(void*, RenderCallback, unsigned int);
typedef int(WINAPI* AntiAliasFn)(void*, int);

// Filled by LoadApi. The pointers lead into the loaded module, so they are valid only until Play
// calls FreeLibrary on it.
struct Api {
    HMODULE module = nullptr;
    OpenFn open = nullptr;
    RenderExFn renderEx = nullptr;
    CloseFn close = nullptr;
    SetCallbackFn setCallback = nullptr;
    AntiAliasFn antiAlias = nullptr;
};

const char kUsage[] =
    "usage: framix_player [options]\n"
    "  --input FILE        play a raw I420 file (planes Y, U, V per frame) instead of\n"
    "                      the generated test picture; needs --size\n"
    "  --size WxH          picture size of the file, or of the test picture (1280x720)\n"
    "  --bits 8|10         sample depth; 10 means 16-bit little-endian words (8)\n"
    "  --crop L,T,R,B      show only this rectangle of the picture, in video pixels\n"
    "  --antialias         switch anti-aliasing on\n"
    "  --frames N          frames to play (test picture: 300; file: all it holds)\n"
    "  --window WxH        client size of the window (960x540)\n"
    "  --save FILE         save the composed picture of one frame (.png or .bmp)\n"
    "  --save-frame N      the frame to save, counted from 1 (the last one)\n";

// The defaults hold for whatever the command line leaves out. ParseCount refuses 0, so 0 in frames
// and saveFrame can only mean that the option was not given.
struct Options {
    std::string input;
    int width = 1280, height = 720;
    bool sizeGiven = false;
    int bits = 8;
    bool crop = false;
    RECT cropRect = {0, 0, 0, 0};
    bool antialias = false;
    int frames = 0;   // 0: the default
    int windowWidth = 960, windowHeight = 540;
    std::string save;
    int saveFrame = 0;   // 0: the last
};

// The extra %c catches trailing text: "1280x720" converts two fields and passes, "1280x720p"
// converts three and fails. The outputs may already be overwritten when it returns false, so the
// caller must give up then.
bool ParseSize(const char* text, int* w, int* h) {
    char tail = 0;
    return std::sscanf(text, "%dx%d%c", w, h, &tail) == 2 && *w > 0 && *h > 0 && *w <= 8192 &&
           *h <= 8192;
}

// Uses the same trailing character check as ParseSize: "12" passes, "12x" and "0" do not.
bool ParseCount(const char* text, int* n) {
    char tail = 0;
    return std::sscanf(text, "%d%c", n, &tail) == 1 && *n > 0;
}

// Ignores case, so "OUT.PNG" counts as .png. The length test comes first, because the pointer
// would otherwise start before a text shorter than the suffix.
bool EndsWith(const std::string& text, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return text.size() >= n && lstrcmpiA(text.c_str() + text.size() - n, suffix) == 0;
}

// Returns false with a message on bad arguments.
bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // The argument after the option, or null at the end of the line. Looking at it consumes
        // nothing: each option that takes a value skips it with its own ++i, or the value would be
        // read as an option next.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Tests only that a value is there, not what it looks like. Callers put it first in the
        // condition, so the parsers never get a null pointer.
        auto need = [&](const char* what) {
            if (!value)
                std::fprintf(stderr, "framix_player: %s needs %s\n", a.c_str(), what);
            return value != nullptr;
        };
        // Ends the process with code 0 right here, so options after --help are not looked at.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--input") {
            if (!need("a file name"))
                return false;
            o->input = value;
            ++i;
        } else if (a == "--size") {
            if (!need("WxH") || !ParseSize(value, &o->width, &o->height)) {
                std::fprintf(stderr, "framix_player: bad --size (WxH, 1 to 8192 each)\n");
                return false;
            }
            o->sizeGiven = true;
            ++i;
        } else if (a == "--bits") {
            if (!need("8 or 10"))
                return false;
            // Text that is not a number becomes 0 here, which the check below refuses.
            o->bits = std::atoi(value);
            if (o->bits != 8 && o->bits != 10) {
                std::fprintf(stderr, "framix_player: --bits is 8 or 10\n");
                return false;
            }
            ++i;
        } else if (a == "--crop") {
            char tail = 0;
            // RECT holds LONG fields, hence long and %ld. The numbers are taken as they come;
            // nothing here compares them with the picture size.
            long l, t, r, b;
            if (!need("L,T,R,B") ||
                std::sscanf(value, "%ld,%ld,%ld,%ld%c", &l, &t, &r, &b, &tail) != 4) {
                std::fprintf(stderr, "framix_player: bad --crop (L,T,R,B)\n");
                return false;
            }
            o->crop = true;
            o->cropRect = {l, t, r, b};
            ++i;
        } else if (a == "--antialias") {
            o->antialias = true;
        } else if (a == "--frames") {
            if (!need("a count") || !ParseCount(value, &o->frames)) {
                std::fprintf(stderr, "framix_player: bad --frames\n");
                return false;
            }
            ++i;
        } else if (a == "--window") {
            if (!need("WxH") || !ParseSize(value, &o->windowWidth, &o->windowHeight)) {
                std::fprintf(stderr, "framix_player: bad --window (WxH)\n");
                return false;
            }
            ++i;
        } else if (a == "--save") {
            if (!need("a file name"))
                return false;
            o->save = value;
            // The ending is checked now because Play later picks the writer by it: .png goes to
            // WritePng, anything else to WriteBmp.
            if (!EndsWith(o->save, ".png") && !EndsWith(o->save, ".bmp")) {
                std::fprintf(stderr, "framix_player: --save takes a .png or .bmp file\n");
                return false;
            }
            ++i;
        } else if (a == "--save-frame") {
            if (!need("a frame number") || !ParseCount(value, &o->saveFrame)) {
                std::fprintf(stderr, "framix_player: bad --save-frame\n");
                return false;
            }
            ++i;
        } else {
            std::fprintf(stderr, "framix_player: unknown option %s\n%s", a.c_str(), kUsage);
            return false;
        }
    }
    // Done after the loop, so --size may stand before or after --input. A raw file has no header
    // to take the size from.
    if (!o->input.empty() && !o->sizeGiven) {
        std::fprintf(stderr, "framix_player: --input needs --size\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Frames

// One frame in the layout the module takes: Y, then U, then V, each plane's
// rows packed, 1 or 2 bytes a sample.
class FrameBuffer {
public:
    // Sets the layout and clears the data. The sizes must be stored before the last line, since
    // FrameBytes computes from them. Chroma rounds up, so an odd width of 5 gets 3 chroma samples
    // a row.
    void Reset(int width, int height, int bits) {
        m_width = width;
        m_height = height;
        m_chromaWidth = (width + 1) / 2;
        m_chromaHeight = (height + 1) / 2;
        m_bytes = bits == 10 ? 2 : 1;
        m_bits = bits;
        m_data.assign(FrameBytes(), 0);
    }
    // The size of one frame in memory and also in the input file. For 1280x720 at 8 bits it is
    // 921600 + 2 * 640 * 360 = 1382400 bytes, and twice that at 10 bits. The cast to size_t comes
    // before the products, so they are not computed in int.
    std::size_t FrameBytes() const {
        return (static_cast<std::size_t>(m_width) * m_height +
                2 * static_cast<std::size_t>(m_chromaWidth) * m_chromaHeight) *
               m_bytes;
    }
    unsigned char* Data() { return m_data.data(); }
    // The module may rewrite the descriptor (10-bit frames): fill it anew
    // for every frame.
    void Describe(YUVFrameInfo* f) {
        // Clears the fields that are not set below. The plane pointers lead into m_data, so the
        // descriptor is valid only while this buffer lives and until the next Reset. Strides are
        // in bytes, widths in samples: a 10-bit row of 1280 samples has a stride of 2560.
        std::memset(f, 0, sizeof(*f));
        std::size_t luma = static_cast<std::size_t>(m_width) * m_height * m_bytes;
        std::size_t chroma = static_cast<std::size_t>(m_chromaWidth) * m_chromaHeight * m_bytes;
        f->pData[0] = m_data.data();
        f->pData[1] = m_data.data() + luma;
        f->pData[2] = m_data.data() + luma + chroma;
        f->nStride[0] = m_width * m_bytes;
        f->nStride[1] = f->nStride[2] = m_chromaWidth * m_bytes;
        f->nWidth[0] = m_width;
        f->nWidth[1] = f->nWidth[2] = m_chromaWidth;
        f->nHeight[0] = m_height;
        f->nHeight[1] = f->nHeight[2] = m_chromaHeight;
        f->nBitDepth = m_bits;
    }

private:
    int m_width = 0, m_height = 0, m_chromaWidth = 0, m_chromaHeight = 0, m_bytes = 1, m_bits = 8;
    std::vector<unsigned char> m_data;
};

// 5x7 digits, one row per byte, bit 4 the leftmost column.
const unsigned char kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

// The moving test picture: colour bars, a box that bounces around, and the
// frame number drawn into the luma.
class TestPicture {
public:
    // Prepares the bars once, as they are the same in each frame; Draw only copies them and paints
    // on the copy.
    TestPicture(int width, int height) : m_w(width), m_h(height) {
        m_cw = (width + 1) / 2;
        m_ch = (height + 1) / 2;
        m_y.resize(static_cast<std::size_t>(m_w) * m_h);
        m_u.resize(static_cast<std::size_t>(m_cw) * m_ch);
        m_v.resize(m_u.size());
        // 75% bars: white, yellow, cyan, green, magenta, red, blue, black.
        static const unsigned char bars[8][3] = {
            {180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
            {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128},
        };
        m_barsY.resize(m_y.size());
        m_barsU.resize(m_u.size());
        m_barsV.resize(m_u.size());
        // x * 8 / m_w maps the row onto bars 0 to 7. At a width of 1280 each bar is 160 pixels
        // wide, so x = 320 starts bar 2.
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                m_barsY[static_cast<std::size_t>(y) * m_w + x] = bars[x * 8 / m_w][0];
        for (int y = 0; y < m_ch; ++y)
            for (int x = 0; x < m_cw; ++x) {
                // A chroma sample takes the bar of the left luma pixel of its pair, so the colour
                // edges line up with those in the luma.
                int bar = (2 * x) * 8 / m_w;
                if (bar > 7)
                    bar = 7;
                m_barsU[static_cast<std::size_t>(y) * m_cw + x] = bars[bar][1];
                m_barsV[static_cast<std::size_t>(y) * m_cw + x] = bars[bar][2];
            }
    }

    // Draws frame `number` (from 1) into `out` at the given depth.
    void Draw(int number, int bits, FrameBuffer* out) {
        // Starting from the clean bars erases the box and counter of the frame before. The counter
        // is drawn after the box and so stays readable where they overlap. `out` must have been
        // Reset to this picture's size and the same depth, because the copies below do not check
        // its length.
        m_y = m_barsY;
        m_u = m_barsU;
        m_v = m_barsV;
        DrawBox(number);
        DrawCounter(number);
        unsigned char* dst = out->Data();
        if (bits == 10) {
            // 10-bit words, little-endian: the 8-bit value widened.
            uint16_t* words = reinterpret_cast<uint16_t*>(dst);
            // Repeating the top two bits at the bottom stretches the range fully: 255 becomes 1020
            // | 3 = 1023, and 16 becomes 64. The words go out in host order, which is
            // little-endian on Windows.
            for (const std::vector<unsigned char>* plane : {&m_y, &m_u, &m_v})
                for (unsigned char s : *plane)
                    *words++ = static_cast<uint16_t>((s << 2) | (s >> 6));
        } else {
            std::memcpy(dst, m_y.data(), m_y.size());
            std::memcpy(dst + m_y.size(), m_u.data(), m_u.size());
            std::memcpy(dst + m_y.size() + m_u.size(), m_v.data(), m_v.size());
        }
    }

private:
    // Turns a growing step into a back and forth movement between 0 and range. With range 10 the
    // period is 20: step 7 gives 7, step 13 gives 20 - 13 = 7. A range of 0 or less, from a box as
    // large as the picture, stays at 0 and avoids a modulo by zero.
    static int Bounce(int step, int range) {
        if (range <= 0)
            return 0;
        int period = 2 * range;
        int p = step % period;
        return p < range ? p : period - p;
    }

    // The right and bottom edges are exclusive. The rectangle is clipped to the picture, and one
    // that ends up without width writes nothing, as a negative difference would turn into a huge
    // memset length.
    void FillLuma(int x0, int y0, int x1, int y1, unsigned char value) {
        x0 = x0 < 0 ? 0 : x0;
        y0 = y0 < 0 ? 0 : y0;
        x1 = x1 > m_w ? m_w : x1;
        y1 = y1 > m_h ? m_h : y1;
        for (int y = y0; y < y1; ++y)
            std::memset(&m_y[static_cast<std::size_t>(y) * m_w + x0], value,
                        x1 > x0 ? x1 - x0 : 0);
    }

    // Takes luma coordinates and rounds outwards, so each chroma sample the rectangle touches is
    // set. Columns 5 to 8 (x0 = 5, x1 = 9) give chroma samples 2, 3 and 4.
    void FillChroma(int x0, int y0, int x1, int y1, unsigned char u, unsigned char v) {
        for (int y = y0 / 2; y < (y1 + 1) / 2 && y < m_ch; ++y)
            for (int x = x0 / 2; x < (x1 + 1) / 2 && x < m_cw; ++x) {
                if (x < 0 || y < 0)
                    continue;
                m_u[static_cast<std::size_t>(y) * m_cw + x] = u;
                m_v[static_cast<std::size_t>(y) * m_cw + x] = v;
            }
    }

    // A dark frame with a light inside, in neutral chroma. At 1280x720 the side is 144 and the
    // edge 10. Both positions derive from the number alone: frame 300 has x = Bounce(1800, 1136) =
    // 472 and y = Bounce(1200, 576) = 48, so a given frame looks the same in each run.
    void DrawBox(int number) {
        int side = m_h / 5 > 8 ? m_h / 5 : 8;
        int x = Bounce(number * 6, m_w - side);
        int y = Bounce(number * 4, m_h - side);
        int edge = side / 16 + 1;
        FillLuma(x, y, x + side, y + side, 16);
        FillLuma(x + edge, y + edge, x + side - edge, y + side - edge, 235);
        FillChroma(x, y, x + side, y + side, 128, 128);
    }

    // The number must not be negative, since each character is used as an index into kDigits and a
    // minus sign would fall outside it. At a height of 720 the scale is 8, so a digit is 40 by 56
    // pixels in a cell 48 wide, drawn from y = 632 on a dark field that spans 616 to 704.
    void DrawCounter(int number) {
        char text[16];
        int digits = std::snprintf(text, sizeof(text), "%d", number);
        int scale = m_h / 90 > 1 ? m_h / 90 : 1;
        int x0 = 2 * scale, y0 = m_h - 11 * scale;
        FillLuma(x0 - scale, y0 - 2 * scale, x0 + digits * 6 * scale + scale, y0 + 9 * scale, 16);
        FillChroma(x0 - scale, y0 - 2 * scale, x0 + digits * 6 * scale + scale, y0 + 9 * scale,
                   128, 128);
        for (int i = 0; i < digits; ++i) {
            const unsigned char* glyph = kDigits[text[i] - '0'];
            // Column 0 tests bit 0x10, the leftmost. A set bit becomes a square of scale by scale
            // pixels; a row of 0x04 therefore paints only the middle column.
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (glyph[row] & (0x10 >> col)) {
                        int px = x0 + (i * 6 + col) * scale, py = y0 + row * scale;
                        FillLuma(px, py, px + scale, py + scale, 235);
                    }
        }
    }

    int m_w, m_h, m_cw, m_ch;
    std::vector<unsigned char> m_y, m_u, m_v, m_barsY, m_barsU, m_barsV;
};

// ---------------------------------------------------------------------------
// Saving pictures

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> bgrx;   // top-down rows, 4 bytes a pixel
};

bool WriteBmp(const std::string& path, const Picture& p) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored as 16.
    // The row buffer starts as zeros and only pixel bytes are overwritten, so the padding stays
    // zero.
    int rowBytes = (p.width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + rowBytes * p.height;
    info.biSize = sizeof(info);
    info.biWidth = p.width;
    info.biHeight = p.height;   // bottom-up
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = rowBytes * p.height;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::fwrite(&file, sizeof(file), 1, out);
    std::fwrite(&info, sizeof(info), 1, out);
    std::vector<unsigned char> row(rowBytes, 0);
    // The positive height in the header means that the bottom row comes first, while the picture
    // is stored from the top, so the rows are walked backwards. The channel order is already that
    // of the file; only the fourth byte is left out.
    for (int y = p.height - 1; y >= 0; --y) {
        const unsigned char* src = &p.bgrx[static_cast<std::size_t>(y) * p.width * 4];
        for (int x = 0; x < p.width; ++x) {
            row[x * 3 + 0] = src[x * 4 + 0];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 2];
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    return std::fclose(out) == 0;
}

// The CRC that PNG prescribes, one table lookup a byte. The value is inverted on entry and on
// return, so passing an earlier result as `crc` continues it over further data.
uint32_t Crc32(const unsigned char* data, std::size_t n, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        // Each entry is the result of shifting one byte value through the polynomial, lowest bit
        // first. The table is filled on the first call and then kept.
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// PNG lengths and checksums, and the checksum that ends a zlib stream, put the highest byte first:
// 13 becomes 00 00 00 0D.
void PutBe32(std::vector<unsigned char>* out, uint32_t v) {
    out->push_back(static_cast<unsigned char>(v >> 24));
    out->push_back(static_cast<unsigned char>(v >> 16));
    out->push_back(static_cast<unsigned char>(v >> 8));
    out->push_back(static_cast<unsigned char>(v));
}

// The length counts the data alone, but the CRC covers type and data. That is why `start` is taken
// after the length has been written. `type` must have four characters.
void PutChunk(std::vector<unsigned char>* png, const char* type,
              const std::vector<unsigned char>& data) {
    PutBe32(png, static_cast<uint32_t>(data.size()));
    std::size_t start = png->size();
    png->insert(png->end(), type, type + 4);
    png->insert(png->end(), data.begin(), data.end());
    PutBe32(png, Crc32(&(*png)[start], png->size() - start));
}

// RGB, 8 bits a channel, no filtering, the zlib stream in stored blocks.
bool WritePng(const std::string& path, const Picture& p) {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(p.width * 3 + 1) * p.height);
    for (int y = 0; y < p.height; ++y) {
        // Each PNG row begins with a filter byte, and 0 means unfiltered. The pixels below are
        // swapped from blue first to red first.
        raw.push_back(0);
        const unsigned char* src = &p.bgrx[static_cast<std::size_t>(y) * p.width * 4];
        for (int x = 0; x < p.width; ++x) {
            raw.push_back(src[x * 4 + 2]);
            raw.push_back(src[x * 4 + 1]);
            raw.push_back(src[x * 4 + 0]);
        }
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    // Adler-32 over the unpacked bytes, headers of the stored blocks not included. Reducing at
    // each step keeps both sums below 65521, so they cannot overflow and fit the two 16-bit halves
    // joined below.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t pos = 0;
    // A stored block has a 16-bit length, so it holds at most 65535 bytes. The first byte is 1 on
    // the last block only, and the length is followed by its complement. A 960x540 picture has 540
    // * 2881 = 1555740 raw bytes: 23 full blocks and a last one of 48435. With do-while, even
    // empty data gets its final block.
    do {
        std::size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<unsigned char>(n));
        z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n));
        z.push_back(static_cast<unsigned char>(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    PutBe32(&z, (b << 16) | a);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    PutBe32(&header, p.width);
    PutBe32(&header, p.height);
    // After width and height: 8 bits a channel, colour type 2 for RGB, and 0 for compression,
    // filter method and interlacing. IHDR must be the first chunk and IEND the last.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(&png, "IHDR", header);
    PutChunk(&png, "IDAT", z);
    PutChunk(&png, "IEND", {});
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also reports errors that appear only when buffered data is flushed.
    return std::fclose(out) == 0 && ok;
}

// ---------------------------------------------------------------------------
// Playing

struct Player {
    int frameNumber = 0;   // the frame being drawn, from 1
    int drawn = 0;         // callbacks so far
    LARGE_INTEGER start = {}, frequency = {};
    int saveFrame = 0;
    bool captured = false;
    Picture picture;
};

// Needs start and frequency, which Play sets before the first frame is rendered.
double Seconds(const Player& p) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - p.start.QuadPart) / p.frequency.QuadPart;
}

// Copies what the device context shows into a DIB section.
bool Capture(HWND hWnd, HDC hDC, Picture* out) {
    RECT client;
    if (!GetClientRect(hWnd, &client) || client.right <= 0 || client.bottom <= 0)
        return false;
    // A client rectangle starts at 0,0, so right and bottom are its size. The saved picture thus
    // has the size of the window's client area, not that of the video.
    int w = client.right, h = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;   // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib)
        return false;
    HDC memory = CreateCompatibleDC(hDC);
    HGDIOBJ old = SelectObject(memory, dib);
    bool ok = BitBlt(memory, 0, 0, w, h, hDC, 0, 0, SRCCOPY) != 0;
    // GDI may still hold the copy in its batch; the bits must not be read before it is flushed.
    GdiFlush();
    if (ok) {
        out->width = w;
        out->height = h;
        const unsigned char* src = static_cast<const unsigned char*>(bits);
        // Rows of 32-bit pixels need no padding, so the whole picture is one block. It is copied
        // because the bits go away with the bitmap.
        out->bgrx.assign(src, src + static_cast<std::size_t>(w) * h * 4);
    }
    // The bitmap has to be out of the memory context before it can be deleted, hence the old
    // object goes back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(dib);
    return ok;
}

int WINAPI OnDraw(HWND hWnd, HDC hDC, unsigned int user) {
    Player* p = reinterpret_cast<Player*>(static_cast<uintptr_t>(user));
    ++p->drawn;
    // Without a device context the call is counted, but nothing is drawn or captured.
    if (!hDC)
        return 0;
    char text[64];
    double elapsed = Seconds(*p);
    // The clock starts before the first draw, so the rate counts the draws after it: at the 61st
    // callback and 2.0 seconds it shows 60 / 2.0 = 30.0 fps. The first one shows the number alone.
    if (p->drawn > 1 && elapsed > 0)
        std::snprintf(text, sizeof(text), " frame %d  %.1f fps ", p->frameNumber,
                      (p->drawn - 1) / elapsed);
    else
        std::snprintf(text, sizeof(text), " frame %d ", p->frameNumber);
    SetBkMode(hDC, OPAQUE);
    SetBkColor(hDC, RGB(0, 0, 0));
    SetTextColor(hDC, RGB(255, 255, 0));
    TextOutA(hDC, 8, 8, text, static_cast<int>(std::strlen(text)));
    // Comes after TextOutA, so the saved picture includes the overlay. saveFrame is 0 when nothing
    // is to be saved, and played frames count from 1.
    if (p->frameNumber == p->saveFrame)
        p->captured = Capture(hWnd, hDC, &p->picture);
    return 0;
}

// Closing the window destroys it by default handling; the quit message posted here is what makes
// Pump return false.
LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

// False once the window has been closed.
bool Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return false;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

// A name the module does not export gives a null pointer, which LoadApi tests for. F has to be
// named by the caller, as it cannot be deduced.
template <class F>
F Entry(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Framix.dll from this program's own folder, by its full path.
bool LoadApi(Api* api) {
    char path[MAX_PATH + 16] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that does not fit is cut off and reported as MAX_PATH characters, so that counts as a
    // failure too. The 16 spare bytes in the buffer leave room for the module's name even when the
    // program's own name is shorter.
    if (n == 0 || n >= MAX_PATH)
        return false;
    char* slash = std::strrchr(path, '\\');
    if (!slash)
        return false;
    std::strcpy(slash + 1, "Framix.dll");
    // With this flag and a full path, the DLLs that the module itself depends on are looked for in
    // the module's folder first.
    api->module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!api->module) {
        std::fprintf(stderr, "framix_player: cannot load %s (error %lu)\n", path, GetLastError());
        return false;
    }
    api->open = Entry<OpenFn>(api->module, "IWinDrawOpen");
    api->renderEx = Entry<RenderExFn>(api->module, "IWinDrawRenderEx");
    api->close = Entry<CloseFn>(api->module, "IWinDrawClose");
    api->setCallback = Entry<SetCallbackFn>(api->module, "IWinSetRenderCallback");
    api->antiAlias = Entry<AntiAliasFn>(api->module, "IWinAntiAliasEnable");
    if (!api->open || !api->renderEx || !api->close || !api->setCallback || !api->antiAlias) {
        std::fprintf(stderr, "framix_player: %s lacks the render exports\n", path);
        return false;
    }
    return true;
}

HWND MakeWindow(int width, int height) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "FramixPlayer";
    RegisterClassA(&wc);
    RECT r = {0, 0, width, height};
    DWORD style = WS_OVERLAPPEDWINDOW;
    // The options give the client size, but CreateWindowA wants the outer size. This call grows
    // the rectangle by borders and title, which makes left and top negative, hence the differences
    // below.
    AdjustWindowRect(&r, style, FALSE);
    HWND hWnd = CreateWindowA("FramixPlayer", "Framix player", style, CW_USEDEFAULT, CW_USEDEFAULT,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance,
                              nullptr);
    if (hWnd) {
        ShowWindow(hWnd, SW_SHOW);
        UpdateWindow(hWnd);
    }
    return hWnd;
}

// Returns the exit code: 0 for success, 1 for a bad file or frame number, 2 for the module, 3 for
// window or handle, 4 if frames failed to draw, 5 if saving failed. The file is checked before the
// module is loaded and the window opened.
int Play(const Options& o) {
    FrameBuffer frame;
    frame.Reset(o.width, o.height, o.bits);

    FILE* input = nullptr;
    int frames = o.frames;
    if (!o.input.empty()) {
        input = std::fopen(o.input.c_str(), "rb");
        if (!input) {
            std::fprintf(stderr, "framix_player: cannot open %s\n", o.input.c_str());
            return 1;
        }
        // The 64-bit calls are needed because raw video easily passes 2 GB. A partial frame at the
        // end is not counted: 10000000 bytes at 1280x720 and 8 bits hold 7 frames.
        _fseeki64(input, 0, SEEK_END);
        long long size = _ftelli64(input);
        _fseeki64(input, 0, SEEK_SET);
        long long held = size > 0 ? size / static_cast<long long>(frame.FrameBytes()) : 0;
        if (held < 1) {
            std::fprintf(stderr, "framix_player: %s holds less than one %dx%d %d-bit frame\n",
                         o.input.c_str(), o.width, o.height, o.bits);
            std::fclose(input);
            return 1;
        }
        // A --frames value above what the file holds is lowered without a message, so the
        // --save-frame check below compares with the real number.
        if (frames == 0 || frames > held)
            frames = held > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(held);
    } else if (frames == 0) {
        frames = 300;
    }
    // Without --save this is 0, even if --save-frame was given. With --save alone it is the last
    // frame, 300 for the default test picture.
    int saveFrame = o.save.empty() ? 0 : (o.saveFrame ? o.saveFrame : frames);
    if (saveFrame > frames) {
        std::fprintf(stderr, "framix_player: --save-frame %d is beyond the %d frames played\n",
                     saveFrame, frames);
        if (input)
            std::fclose(input);
        return 1;
    }

    Api api;
    if (!LoadApi(&api)) {
        if (input)
            std::fclose(input);
        return 2;
    }
    HWND hWnd = MakeWindow(o.windowWidth, o.windowHeight);
    void* handle = hWnd ? api.open(hWnd) : nullptr;
    if (!handle) {
        std::fprintf(stderr, "framix_player: the module cannot draw into the window\n");
        if (hWnd)
            DestroyWindow(hWnd);
        FreeLibrary(api.module);
        if (input)
            std::fclose(input);
        return 3;
    }

    Player player;
    player.saveFrame = saveFrame;
    api.setCallback(handle, OnDraw, static_cast<unsigned int>(reinterpret_cast<uintptr_t>(&player)));
    if (o.antialias)
        api.antiAlias(handle, 1);

    std::printf("framix_player: %s, %dx%d %d-bit, %d frames into a %dx%d window%s%s\n",
                input ? o.input.c_str() : "test picture", o.width, o.height, o.bits, frames,
                o.windowWidth, o.windowHeight, o.crop ? ", cropped" : "",
                o.antialias ? ", anti-aliased" : "");
    std::fflush(stdout);

    TestPicture* picture = input ? nullptr : new TestPicture(o.width, o.height);
    QueryPerformanceFrequency(&player.frequency);
    QueryPerformanceCounter(&player.start);
    // Both are counted per renderEx call: a frame that fails to draw is in `played` as well, and
    // playback goes on after it.
    int played = 0, failed = 0;
    for (int n = 1; n <= frames; ++n) {
        if (!Pump())
            break;
        if (input) {
            // A short read ends playback as the end of the file does, so a half-filled frame is
            // never shown.
            if (std::fread(frame.Data(), 1, frame.FrameBytes(), input) != frame.FrameBytes())
                break;
        } else {
            picture->Draw(n, o.bits, &frame);
        }
        YUVFrameInfo info;
        frame.Describe(&info);
        // Set before renderEx, because OnDraw shows this number and compares it with saveFrame.
        player.frameNumber = n;
        if (api.renderEx(handle, &info, o.crop ? &o.cropRect : nullptr, 0) != 1)
            ++failed;
        ++played;
    }
    // Read before the teardown, so closing the handle and window does not lower the reported rate.
    double seconds = Seconds(player);
    delete picture;

    // The order matters: the handle is closed through a function inside the module, so FreeLibrary
    // must come after it. Pump then takes out the messages left by destroying the window.
    api.close(handle);
    DestroyWindow(hWnd);
    Pump();
    FreeLibrary(api.module);
    if (input)
        std::fclose(input);

    std::printf("played %d frames in %.2f s: %.1f frames per second\n", played, seconds,
                seconds > 0 ? played / seconds : 0.0);
    int result = 0;
    if (failed) {
        std::printf("%d frames failed to draw\n", failed);
        result = 4;
    }
    if (saveFrame) {
        // Happens when the window was closed or the input ended before that frame, or when Capture
        // failed. The code 5 set here replaces a 4 from failed draws.
        if (!player.captured) {
            std::fprintf(stderr, "framix_player: frame %d was not captured\n", saveFrame);
            result = 5;
        } else if (!(EndsWith(o.save, ".png") ? WritePng(o.save, player.picture)
                                              : WriteBmp(o.save, player.picture))) {
            std::fprintf(stderr, "framix_player: cannot write %s\n", o.save.c_str());
            result = 5;
        } else {
            std::printf("saved frame %d (%dx%d) to %s\n", saveFrame, player.picture.width,
                        player.picture.height, o.save.c_str());
        }
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options))
        return 1;
    return Play(options);
}

// PNG skin images: decoded into rows of 8-bit RGBA pixels, drawn with
// per-pixel alpha, and turned into window regions by their alpha.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct png_struct_def;

// Owned by the loaders' caller; released only by FreePngImage.
struct PngImage {
    int32_t width;   // pixels per row
    int32_t height;  // rows
    uint8_t** rows;  // height rows, row 0 at the top; each width * 4 bytes R, G, B, A
};

// Where the memory loader reads from; lives on the stack for one decode.
struct PngMemorySource {
    const uint8_t* base;
    const uint8_t* current;
    size_t remaining;
};

#if !defined(_WIN64)
static_assert(sizeof(PngImage) == 12, "PngImage is three 32-bit fields");
static_assert(sizeof(PngMemorySource) == 12, "PngMemorySource is three 32-bit fields");
#endif
static_assert(offsetof(PngImage, rows) == 2 * sizeof(int32_t), "rows follow the two sizes");

// A file holding a PNG image (the .kch skins); NULL unless it decodes to
// 8-bit RGBA after palettes, low grey depths and transparency chunks are
// expanded.
PngImage* LoadPngImage(const wchar_t* path);

// The same from a block of memory (PNG resources).
PngImage* LoadPngImageFromMemory(const void* data, size_t size);

void InitPngMemorySource(PngMemorySource* source, const void* data, size_t size);

// Read callback of the memory loader; raises the decoder error "io error"
// when fewer bytes remain than asked for.
void ReadPngFromMemory(png_struct_def* decoder, unsigned char* out, size_t count);

// A blank (fully transparent) image of the given size, for images built in
// code; NULL when the size is not positive or memory runs out.
PngImage* CreatePngImage(int width, int height);

// Frees the rows, the row array and the record; NULL frees nothing.
void FreePngImage(PngImage* image);

// Blends the block (sx, sy, w, h) of the image onto (x, y) of dc, in place:
// each channel becomes (source * a + destination * (255 - a)) >> 8. The
// block is clipped to the image and to the visible area of dc.
void DrawPngImage(HDC dc, int x, int y, int w, int h, const PngImage* image, int sx, int sy);

// Blends the block (sx, sy, bw, bh) onto the destination pixels at (x, y)
// of the same size, then stretches the result over (x, y, w, h).
void StretchDrawPngImage(HDC dc, int x, int y, int w, int h, const PngImage* image, int sx, int sy, int bw,
                         int bh);

// Window region of the pixels with nonzero alpha, owned by the caller; NULL
// without an image or when the system refuses the region.
HRGN CreateRegionFromAlpha(const PngImage* image);

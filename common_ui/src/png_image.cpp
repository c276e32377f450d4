#include "common_ui/png_image.h"

#include "dib_pixels.h"
#include "png_blend.h"
#include "region_builder.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Skins are a few hundred pixels square; the limit keeps a damaged or hostile
// header from making the decoder allocate rows for a giant image.
constexpr png_uint_32 kMaxPngSide = 8192;

// The rows are taken over from the decoder and freed by FreePngImage, so the
// decoder allocates with the C library's allocator.
png_voidp PngMalloc(png_structp, png_alloc_size_t size) { return std::malloc(size); }
void PngFree(png_structp, png_voidp p) { std::free(p); }

// Decodes through an already set up source. setjmp lives in this frame only;
// nothing with a destructor lies between it and the decoder calls.
PngImage* Decode(void (*setupSource)(png_structp, void*), void* source)
{
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr,
                                               PngMalloc, PngFree);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    if (setjmp(png_jmpbuf(png))) {
        // Rows allocated before the error are still owned by the decoder.
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    setupSource(png, source);
    png_read_png(png, info, PNG_TRANSFORM_EXPAND, nullptr);

    PngImage* image = nullptr;
    png_bytepp rows = png_get_rows(png, info);
    if (rows && png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 4) {
        image = static_cast<PngImage*>(std::malloc(sizeof(PngImage)));
        if (image) {
            image->width = static_cast<int32_t>(png_get_image_width(png, info));
            image->height = static_cast<int32_t>(png_get_image_height(png, info));
            image->rows = rows;
            // The rows now belong to the image.
            png_data_freer(png, info, PNG_USER_WILL_FREE_DATA, PNG_FREE_ROWS);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

void SetupFile(png_structp png, void* file) { png_init_io(png, static_cast<FILE*>(file)); }

void SetupMemory(png_structp png, void* source) { png_set_read_fn(png, source, ReadPngFromMemory); }

}  // namespace

PngImage* LoadPngImage(const wchar_t* path)
{
    if (!path)
        return nullptr;
    FILE* file = _wfopen(path, L"rb");
    if (!file)
        return nullptr;
    PngImage* image = Decode(SetupFile, file);
    std::fclose(file);
    return image;
}

PngImage* LoadPngImageFromMemory(const void* data, size_t size)
{
    if (!data)
        return nullptr;
    PngMemorySource source;
    InitPngMemorySource(&source, data, size);
    return Decode(SetupMemory, &source);
}

void InitPngMemorySource(PngMemorySource* source, const void* data, size_t size)
{
    source->base = static_cast<const uint8_t*>(data);
    source->current = source->base;
    source->remaining = size;
}

void ReadPngFromMemory(png_struct_def* decoder, unsigned char* out, size_t count)
{
    auto* source = static_cast<PngMemorySource*>(png_get_io_ptr(decoder));
    if (!source || source->remaining < count)
        png_error(decoder, "io error");
    std::memcpy(out, source->current, count);
    source->current += count;
    source->remaining -= count;
}

PngImage* CreatePngImage(int width, int height)
{
    if (width <= 0 || height <= 0 || width > static_cast<int>(kMaxPngSide) || height > static_cast<int>(kMaxPngSide))
        return nullptr;
    auto* image = static_cast<PngImage*>(std::calloc(1, sizeof(PngImage)));
    if (!image)
        return nullptr;
    image->width = width;
    image->height = height;
    image->rows = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(height), sizeof(uint8_t*)));
    bool ok = image->rows != nullptr;
    for (int y = 0; ok && y < height; ++y) {
        image->rows[y] = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width), 4));
        ok = image->rows[y] != nullptr;
    }
    if (!ok) {
        FreePngImage(image);
        return nullptr;
    }
    return image;
}

void FreePngImage(PngImage* image)
{
    if (!image)
        return;
    if (image->rows) {
        for (int32_t y = 0; y < image->height; ++y)
            std::free(image->rows[y]);
        std::free(image->rows);
    }
    std::free(image);
}

namespace {

// A block of the image and where it lands, after clipping.
struct Block {
    long long x, y, w, h, sx, sy;
};

// Moves the block's source inside the image (negative offsets shift the
// destination with it, parts past the right or bottom edge are dropped).
bool ClipToImage(Block& b, const PngImage* image)
{
    if (b.sx < 0) {
        b.x -= b.sx;
        b.w += b.sx;
        b.sx = 0;
    }
    if (b.sy < 0) {
        b.y -= b.sy;
        b.h += b.sy;
        b.sy = 0;
    }
    if (b.w > image->width - b.sx)
        b.w = image->width - b.sx;
    if (b.h > image->height - b.sy)
        b.h = image->height - b.sy;
    return b.w >= 1 && b.h >= 1;
}

// Drops the parts of the destination outside the visible area of dc, and the
// source parts with them. *simple tells whether that area is one rectangle.
bool ClipToDevice(Block& b, HDC dc, bool* simple)
{
    RECT box;
    int kind = GetClipBox(dc, &box);
    *simple = kind == SIMPLEREGION;
    if (kind == ERROR)
        return true;
    if (kind == NULLREGION)
        return false;
    if (b.x < box.left) {
        long long d = box.left - b.x;
        b.x += d;
        b.sx += d;
        b.w -= d;
    }
    if (b.y < box.top) {
        long long d = box.top - b.y;
        b.y += d;
        b.sy += d;
        b.h -= d;
    }
    if (b.x + b.w > box.right)
        b.w = box.right - b.x;
    if (b.y + b.h > box.bottom)
        b.h = box.bottom - b.y;
    return b.w >= 1 && b.h >= 1;
}

// The rows of a 32-bit DIB section selected into dc, when the block lands on
// them one to one: no scaling or mirroring, inside the bitmap, and a clipping
// area of one rectangle (already applied to the block). Blending there in
// place gives what copying the block out and back gives, without the copies.
class DirectRows {
public:
    bool Find(HDC dc, const Block& b)
    {
        HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
        DIBSECTION ds;
        if (!bitmap || GetObjectW(bitmap, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits ||
            ds.dsBm.bmBitsPixel != 32 || ds.dsBm.bmWidthBytes != ds.dsBm.bmWidth * 4)
            return false;
        const bool plain = ds.dsBmih.biCompression == BI_RGB ||
                           (ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBitfields[0] == 0xFF0000 &&
                            ds.dsBitfields[1] == 0xFF00 && ds.dsBitfields[2] == 0xFF);
        if (!plain)
            return false;
        POINT corners[3] = {{LONG(b.x), LONG(b.y)}, {LONG(b.x + b.w), LONG(b.y)}, {LONG(b.x), LONG(b.y + b.h)}};
        if (!LPtoDP(dc, corners, 3))
            return false;
        if (corners[1].x - corners[0].x != b.w || corners[1].y != corners[0].y || corners[2].x != corners[0].x ||
            corners[2].y - corners[0].y != b.h)
            return false;
        const long long height = ds.dsBm.bmHeight;
        if (corners[0].x < 0 || corners[0].y < 0 || corners[0].x + b.w > ds.dsBm.bmWidth ||
            corners[0].y + b.h > height)
            return false;
        base_ = static_cast<uint8_t*>(ds.dsBm.bmBits);
        stride_ = ds.dsBm.bmWidthBytes;
        height_ = static_cast<int>(height);
        x_ = corners[0].x;
        y_ = corners[0].y;
        return FindOrder(dc, b);
    }

    uint32_t* Row(int k) const { return At(y_ + k, bottomUp_); }

private:
    uint32_t* At(int y, bool bottomUp) const
    {
        const size_t row = static_cast<size_t>(bottomUp ? height_ - 1 - y : y);
        return reinterpret_cast<uint32_t*>(base_ + row * static_cast<size_t>(stride_)) + x_;
    }

    // GDI does not tell which way a DIB section's rows run (its header reads
    // a positive height either way): invert one pixel of the block through
    // GDI, see which of the two possible rows changed, and invert it back.
    bool FindOrder(HDC dc, const Block& b)
    {
        int k = 0;
        if (height_ - 1 - y_ == y_) {
            if (b.h == 1) {
                bottomUp_ = false;  // the only row is the same either way
                return true;
            }
            k = 1;
        }
        volatile uint32_t* down = At(y_ + k, false);
        volatile uint32_t* up = At(y_ + k, true);
        GdiFlush();
        const uint32_t down0 = *down, up0 = *up;
        if (!PatBlt(dc, int(b.x), int(b.y) + k, 1, 1, DSTINVERT))
            return false;
        GdiFlush();
        const bool downChanged = *down != down0, upChanged = *up != up0;
        PatBlt(dc, int(b.x), int(b.y) + k, 1, 1, DSTINVERT);
        GdiFlush();
        if (downChanged == upChanged)
            return false;
        bottomUp_ = upChanged;
        return true;
    }

    uint8_t* base_ = nullptr;
    LONG stride_ = 0;
    bool bottomUp_ = false;
    int height_ = 0;
    int x_ = 0;
    int y_ = 0;
};

// Scratch surface of one thread: a 32-bit top-down DIB section in a memory
// context, kept between calls up to a size, since fresh pages of a new DIB
// cost more than the blend itself. At the display's usual depth the copies
// in and out are plain moves.
class Scratch {
public:
    ~Scratch() { Release(); }

    // A surface of at least w by h, or false.
    bool Reserve(int w, int h)
    {
        if (dib_ && w <= w_ && h <= h_)
            return true;
        // Grown to hold the old size too, within what is kept: callers that
        // alternate a wide flat block and a tall narrow one would otherwise
        // make a new surface each time.
        if (dib_ && static_cast<long long>(std::max(w, w_)) * std::max(h, h_) <= kKeepPixels) {
            w = std::max(w, w_);
            h = std::max(h, h_);
        }
        Release();
        dc_ = CreateCompatibleDC(nullptr);
        if (!dc_)
            return false;
        BITMAPINFO info = TopDownDib32(w, h);
        void* bits = nullptr;
        dib_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!dib_ || !bits) {
            Release();
            return false;
        }
        old_ = SelectObject(dc_, dib_);
        bits_ = static_cast<uint32_t*>(bits);
        w_ = w;
        h_ = h;
        return true;
    }

    // Drops a surface larger than what is worth keeping.
    void Trim()
    {
        if (static_cast<long long>(w_) * h_ > kKeepPixels)
            Release();
    }

    HDC Dc() const { return dc_; }
    uint32_t* Row(int k) const { return bits_ + static_cast<size_t>(k) * w_; }

private:
    static constexpr long long kKeepPixels = 1024 * 1024;

    void Release()
    {
        if (old_)
            SelectObject(dc_, old_);
        if (dib_)
            DeleteObject(dib_);
        if (dc_)
            DeleteDC(dc_);
        dc_ = nullptr;
        dib_ = nullptr;
        old_ = nullptr;
        bits_ = nullptr;
        w_ = h_ = 0;
    }

    HDC dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
    int w_ = 0;
    int h_ = 0;
};

thread_local Scratch t_scratch;

// Pixels per strip of DrawPngImage through the scratch surface.
constexpr long long kStripPixels = 16 * 1024;

// Copies the destination block (x, y, w, h) of dc into the scratch surface
// and blends the image block at (sx, sy) into it; the result lies at (0, 0)
// of the returned context, or NULL.
HDC BlendIntoScratch(HDC dc, int x, int y, int w, int h, const PngImage* image, int sx, int sy)
{
    if (!t_scratch.Reserve(w, h))
        return nullptr;
    HDC mem = t_scratch.Dc();
    BitBlt(mem, 0, 0, w, h, dc, x, y, SRCCOPY);
    GdiFlush();
    for (int k = 0; k < h; ++k)
        BlendRowOverBgrx(t_scratch.Row(k), image->rows[sy + k] + static_cast<size_t>(sx) * 4, w);
    return mem;
}

}  // namespace

void DrawPngImage(HDC dc, int x, int y, int w, int h, const PngImage* image, int sx, int sy)
{
    if (!dc || !image || !image->rows)
        return;
    Block b = {x, y, w, h, sx, sy};
    bool simpleClip = false;
    if (!ClipToImage(b, image) || !ClipToDevice(b, dc, &simpleClip))
        return;
    DirectRows direct;
    if (simpleClip && direct.Find(dc, b)) {
        // Drawing still queued for the surface lands first.
        GdiFlush();
        for (int k = 0; k < int(b.h); ++k)
            BlendRowOverBgrx(direct.Row(k), image->rows[b.sy + k] + static_cast<size_t>(b.sx) * 4, int(b.w));
        return;
    }
    // Any other surface: through the scratch surface a strip of rows at a
    // time, so that each strip's copies in and out stay in the cache.
    const int stripRows = static_cast<int>(std::max<long long>(1, kStripPixels / b.w));
    for (long long top = 0; top < b.h; top += stripRows) {
        const int rows = static_cast<int>(std::min<long long>(stripRows, b.h - top));
        HDC blended = BlendIntoScratch(dc, int(b.x), int(b.y + top), int(b.w), rows, image, int(b.sx),
                                       int(b.sy + top));
        if (!blended)
            break;
        BitBlt(dc, int(b.x), int(b.y + top), int(b.w), rows, blended, 0, 0, SRCCOPY);
    }
    t_scratch.Trim();
}

void StretchDrawPngImage(HDC dc, int x, int y, int w, int h, const PngImage* image, int sx, int sy, int bw, int bh)
{
    if (!dc || !image || !image->rows || w < 1 || h < 1)
        return;
    // Only the source is clipped: the block still covers all of (x, y, w, h).
    Block b = {x, y, bw, bh, sx, sy};
    if (b.sx < 0) {
        b.w += b.sx;
        b.sx = 0;
    }
    if (b.sy < 0) {
        b.h += b.sy;
        b.sy = 0;
    }
    if (!ClipToImage(b, image))
        return;
    HDC blended = BlendIntoScratch(dc, x, y, int(b.w), int(b.h), image, int(b.sx), int(b.sy));
    if (blended)
        StretchBlt(dc, x, y, w, h, blended, 0, 0, int(b.w), int(b.h), SRCCOPY);
    t_scratch.Trim();
}

HRGN CreateRegionFromAlpha(const PngImage* image)
{
    if (!image || !image->rows || image->width <= 0 || image->height <= 0)
        return nullptr;
    RegionBuilder builder(static_cast<size_t>(image->height));
    RowMask mask(image->width);
    for (int32_t y = 0; y < image->height; ++y) {
        // Window area wherever alpha, the top byte of each pixel's word, is not zero.
        mask.FromWords(image->rows[y], 0x00FFFFFFu, 0);
        AddRowRuns(builder, y, mask);
    }
    return builder.Create();
}

#include "common_ui/png_image.h"

#include "png_blend.h"
#include "region_builder.h"

#include <png.h>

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
// source parts with them.
bool ClipToDevice(Block& b, HDC dc)
{
    RECT box;
    int kind = GetClipBox(dc, &box);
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
        Release();
        dc_ = CreateCompatibleDC(nullptr);
        if (!dc_)
            return false;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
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
    if (!ClipToImage(b, image) || !ClipToDevice(b, dc))
        return;
    HDC blended = BlendIntoScratch(dc, int(b.x), int(b.y), int(b.w), int(b.h), image, int(b.sx), int(b.sy));
    if (blended)
        BitBlt(dc, int(b.x), int(b.y), int(b.w), int(b.h), blended, 0, 0, SRCCOPY);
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
    for (int32_t y = 0; y < image->height; ++y) {
        const uint8_t* row = image->rows[y];
        AddRowRuns(builder, y, image->width, [row](LONG x) { return row[4 * x + 3] != 0; });
    }
    return builder.Create();
}

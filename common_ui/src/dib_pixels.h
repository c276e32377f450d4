// Reading a bitmap's pixels in its own format with GetDIBits.
#pragma once

#include <windows.h>

#include <vector>

// The header of a 32-bit DIB of w x h pixels stored top row first.
inline BITMAPINFO TopDownDib32(LONG w, LONG h)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The header block handed to GetDIBits: GDI writes the colour table (up to
// 256 entries) or the three colour masks of BI_BITFIELDS after the 40-byte
// header, so the block always has room for the largest of them.
constexpr size_t kDibHeaderBlockBytes = sizeof(BITMAPINFOHEADER) + 1024;

// Reads the rows of a bitmap a strip at a time, top row first. Only a strip
// is held: a buffer of the whole image costs more in fresh pages than the
// reading itself.
class DibRowReader {
public:
    DibRowReader() = default;
    ~DibRowReader();
    DibRowReader(const DibRowReader&) = delete;
    DibRowReader& operator=(const DibRowReader&) = delete;

    // Fills block (at least kDibHeaderBlockBytes, kept by the reader) with
    // the format and colour table or masks. Bitmaps below 8 bits per pixel
    // are read as 8-bit. False when the bitmap cannot be read.
    bool Open(HBITMAP bitmap, BITMAPINFO* block, size_t blockBytes);

    // Row y (0 is the top row) in the bitmap's format, valid until the next
    // call; NULL when it cannot be read.
    const BYTE* Row(LONG y);

    LONG width = 0;
    LONG height = 0;
    WORD bitCount = 0;  // 8, 16, 24 or 32
    DWORD stride = 0;   // bytes per row, a multiple of 4

private:
    HBITMAP bitmap_ = nullptr;
    BITMAPINFO* block_ = nullptr;
    BITMAPINFOHEADER header_ = {};
    HDC dc_ = nullptr;
    std::vector<BYTE> strip_;
    LONG stripRows_ = 0;
    LONG first_ = 0;  // the strip holds rows [first_, first_ + count_)
    LONG count_ = 0;
};

// The value of a white 16- or 32-bit pixel in the format of block: all bits
// of its colour masks, or of 5-5-5 and 8-8-8 without masks.
DWORD DibWhiteKey(const BITMAPINFO* block);

// Reading a bitmap's pixels in its own format with GetDIBits.
#pragma once

#include <windows.h>

#include <vector>

// The header block handed to GetDIBits: GDI writes the colour table (up to
// 256 entries) or the three colour masks of BI_BITFIELDS after the 40-byte
// header, so the block always has room for the largest of them.
constexpr size_t kDibHeaderBlockBytes = sizeof(BITMAPINFOHEADER) + 1024;

struct DibPixels {
    LONG width = 0;
    LONG height = 0;        // rows, bottom-up in bits
    WORD bitCount = 0;      // 8, 16, 24 or 32
    DWORD stride = 0;       // bytes per row, a multiple of 4
    std::vector<BYTE> bits;
};

// Fills block (at least kDibHeaderBlockBytes) with the format and colour
// table or masks, and pixels with the rows. Bitmaps below 8 bits per pixel
// are read as 8-bit. False when the bitmap cannot be read.
bool ReadDibPixels(HBITMAP bitmap, BITMAPINFO* block, size_t blockBytes, DibPixels& pixels);

// The value of a white 16- or 32-bit pixel in the format of block: all bits
// of its colour masks, or of 5-5-5 and 8-8-8 without masks.
DWORD DibWhiteKey(const BITMAPINFO* block);

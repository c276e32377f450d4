// Small helpers shared by the common_ui tests.
#pragma once

#include <windows.h>

#include "dib_pixels.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cui_test {

// Folder of the fixtures made by the asset script.
inline std::wstring FixturePath(const std::wstring& name)
{
    return std::wstring(HP_BUILD_DIR) + L"\\assets\\fixtures\\common_ui\\" + name;
}

inline std::vector<uint8_t> ReadFileBytes(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(f, nullptr);
    bytes.resize(size);
    DWORD got = 0;
    if (size && !ReadFile(f, bytes.data(), size, &got, nullptr))
        got = 0;
    bytes.resize(got);
    CloseHandle(f);
    return bytes;
}

// A 32-bit top-down DIB section selected into a memory context, so that
// pixels can be set and read directly.
class Surface {
public:
    Surface(int w, int h, COLORREF fill) : w_(w), h_(h)
    {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info = TopDownDib32(w, h);
        bmp_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bmp_);
        Fill(fill);
    }
    ~Surface()
    {
        SelectObject(dc_, old_);
        DeleteObject(bmp_);
        DeleteDC(dc_);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC Dc() const { return dc_; }
    int Width() const { return w_; }
    int Height() const { return h_; }
    void Fill(COLORREF c)
    {
        for (int i = 0; i < w_ * h_; ++i)
            bits_[i] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
    // As a COLORREF (0x00BBGGRR).
    COLORREF At(int x, int y) const
    {
        GdiFlush();
        uint32_t v = bits_[y * w_ + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }

private:
    int w_, h_;
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// Rectangles of a region as the system stores them.
inline std::vector<RECT> RegionRects(HRGN rgn)
{
    std::vector<RECT> rects;
    DWORD size = GetRegionData(rgn, 0, nullptr);
    if (!size)
        return rects;
    std::vector<BYTE> block(size);
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    if (GetRegionData(rgn, size, data) != size)
        return rects;
    const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
    rects.assign(r, r + data->rdh.nCount);
    return rects;
}

}  // namespace cui_test

#include "region_builder.h"

#include <cstring>

HRGN RegionBuilder::Create() const
{
    if (rects_.empty())
        return CreateRectRgn(0, 0, 0, 0);
    const size_t bytes = sizeof(RGNDATAHEADER) + rects_.size() * sizeof(RECT);
    std::vector<BYTE> block(bytes);
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects_.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects_.size() * sizeof(RECT));
    RECT bound = rects_.front();
    for (const RECT& r : rects_) {
        if (r.left < bound.left) bound.left = r.left;
        if (r.top < bound.top) bound.top = r.top;
        if (r.right > bound.right) bound.right = r.right;
        if (r.bottom > bound.bottom) bound.bottom = r.bottom;
    }
    data->rdh.rcBound = bound;
    std::memcpy(data->Buffer, rects_.data(), rects_.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(bytes), data);
}

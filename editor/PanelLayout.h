#pragma once

#include "core/Catalog.h"

#include <array>
#include <cstdint>

namespace qorhardware
{

// Integer design-space rectangle; framework-free so the layout builds and tests without it.
struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;

    bool operator== (const Rect& o) const noexcept { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!= (const Rect& o) const noexcept { return ! (*this == o); }
    int bottom() const noexcept { return y + h; }
};

struct Plate
{
    Rect bounds;
    const char* caption = "";
};

struct PanelLayout
{
    static constexpr int maxRows = qorsuite::ProductDescriptor::maxRows;
    static constexpr int maxPlates = 16;

    std::array<Rect, maxRows> controlRects {};
    std::array<Rect, maxRows> labelRects {};
    std::array<Plate, maxPlates> plates {};
    int32_t plateCount = 0;
    int32_t contentHeight = 260;
};

// Sections of controls below the strip (or the spectrum view), from the product's table.
PanelLayout computePanelLayout (int32_t productId, const qorsuite::ProductDescriptor& descriptor) noexcept;

// Window height in design units: the content plus header and footer, and the keyboard for instruments.
int32_t designHeightFor (const qorsuite::ProductDescriptor& descriptor, const PanelLayout& layout) noexcept;

} // namespace qorhardware

#pragma once

// What GetObject tells of a bitmap made by CreateDIBSection beyond its BITMAP: the header it was
// made from, whose height is negative for rows stored from the top. GetObject writes it, and
// answers its size, when there is room for it and the bitmap is such a section.

#include "platform/ui/gdi.h"

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
};

#include <gtest/gtest.h>

#include "platform/ui/gdi.h"
#include "titler/render/gdi_wrappers.h"
#include "titler/render/polydata.h"

namespace fw::titler {
namespace {

struct Canvas {
    explicit Canvas(int size) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = size;
        info.bmiHeader.biHeight = -size;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap.m_hObject = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        CBrush white(RGB(255, 255, 255));
        RECT all{0, 0, size, size};
        dc.FillRect(&all, &white);
    }
    CBitmap bitmap;
    CDC dc;
};

TEST(DrawingObjects, APenRecordWithDashAndGapDrawsThatPattern) {
    Canvas canvas(40);
    PEN_RECORD record;
    record.dash = 4, record.gap = 4;
    FPEN pen(record);
    canvas.dc.SelectObject(&pen);
    canvas.dc.MoveTo(0, 10);
    canvas.dc.LineTo(40, 10);
    int drawn = 0;
    for (int x = 0; x < 40; ++x)
        drawn += canvas.dc.GetPixel(x, 10) == RGB(0, 0, 0);
    EXPECT_GT(drawn, 12);
    EXPECT_LT(drawn, 28);
}

TEST(DrawingObjects, OutlinesFillThroughTheContextsPath) {
    Canvas canvas(40);
    POLYDATA square(5);
    square.AppendPoint(kPathMoveTo, 5, 5);
    square.AppendPoint(kPathLineTo, 30, 5);
    square.AppendPoint(kPathLineTo, 30, 30);
    square.AppendPoint(kPathLineTo, 5, 30);
    square.AppendPoint(kPathLineTo, 5, 5);
    CBrush red(RGB(255, 0, 0));
    canvas.dc.SelectObject(&red);
    square.Fill(&canvas.dc);
    EXPECT_EQ(canvas.dc.GetPixel(15, 15), RGB(255, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(35, 35), RGB(255, 255, 255));
}

TEST(DrawingObjects, FacesAreFoundOnlyWhenInstalled) {
    EXPECT_EQ(TypefacePresent("Arial"), 1);
    EXPECT_EQ(TypefacePresent("No Such Typeface 77"), 0);
    FFONT listed("No Such Typeface 77", 20, false, false, true);
    EXPECT_FALSE(listed.HasFont());
    FFONT arial("Arial", 20, true, false, true);
    EXPECT_TRUE(arial.HasFont());
}

}  // namespace
}  // namespace fw::titler

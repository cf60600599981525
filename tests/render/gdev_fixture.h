// The GDI device's test fixture: a tiny raster surface whose expected pixels
// are drawn as text ('.' white, '#' black, 'o' red, 'g' green), with the
// device registered on it.
#pragma once
#include "render_fixture.h"

#include "zanto/render/gdev.h"
#include "zanto/raster/raster.h"

#include <map>

namespace gtest_gdev {

using raster::Color;

inline std::string picture(const raster::Surface& s)
{
    static const std::map<Color, char> names = {{0xFFFFFF, '.'}, {0x000000, '#'}, {0xFF0000, 'o'}, {0x00FF00, 'g'}};
    std::string out;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            auto it = names.find(s.at(x, y));
            out += it == names.end() ? '?' : it->second;
        }
        out += '\n';
    }
    return out;
}

inline std::string rows(std::initializer_list<const char*> r)
{
    std::string out;
    for (const char* line : r) {
        out += line;
        out += '\n';
    }
    return out;
}

// A 16 x 12 surface under a graph of 1500 x 1100 units on a 1 x 1 inch
// page: devx(x) = muldiv(x, 15, 1500) = x / 100 rounded, devy(y) =
// 12 - muldiv(y, 11, 1100) = 12 - y / 100 rounded.
class GdiDeviceTest : public rtest::RenderTest {
protected:
    raster::Surface surface{16, 12, 0x00FF00};
    gdev_rastercanvas canvas{surface};
    gdev_device dev;
    bool graphics_saved = true;

    void SetUp() override
    {
        RenderTest::SetUp();
        graphics_saved = settings.graphics;
        settings.graphics = true;
        grec_setrecord(false);
        dev.graph = grwin_current;
        dev.canvas = &canvas;
        grwin_current->printing = grwin_current->copying = 0;
        grwin_current->outset.colormode = GDEV_AUTOMATIC;
        grwin_current->outset.usegphsize = 1;
        for (int& m : grwin_current->outset.symmag)
            m = 100;
        grwin_current->outset.thick = 0;
        ASSERT_GE(grec_devregister(gdev_callback, &dev), 0);
    }
    void TearDown() override
    {
        settings.graphics = graphics_saved;
        grec_setrecord(true);
        RenderTest::TearDown();
    }
    // White background, black pen of width 1, solid red fill.
    void begin(int red = 255, int green = 255, int blue = 255)
    {
        grec_begin(1, 1, 1500, 1100, red, green, blue, 0, 1);
        grec_linergb(0, 0, 0);
        grec_linewidth(0);
        grec_penchange();
        shade(255, 0, 0, 100, 9);
    }
    void shade(int r, int g, int b, double level, int pattern)
    {
        grec_shadergb(r, g, b);
        grec_shadelevel(level);
        grec_shadepattern(pattern);
        grec_shadechange();
    }
};

}  // namespace gtest_gdev

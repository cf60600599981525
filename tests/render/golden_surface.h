// The text form of a golden picture: "width height", palette lines
// "<char> RRGGBB", a line "-", then one character per pixel, row by row, so
// that a difference can be read.  Shared by the tests that keep whole
// graphs as golden pictures.
#pragma once
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "zanto/raster/raster.h"

namespace gtest_gdev {

// The golden format: "width height", palette lines "<char> RRGGBB", a line
// "-", then one row of characters per pixel row.
inline std::string encode(const raster::Surface& s, const std::string& comment)
{
    static const char symbols[] = ".#o+*=%@xbgrwvtsk123456789";
    std::map<raster::Color, char> pal;
    std::ostringstream rows;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            auto it = pal.find(s.at(x, y));
            if (it == pal.end())
                it = pal.emplace(s.at(x, y), symbols[std::min<std::size_t>(pal.size(), sizeof symbols - 2)]).first;
            rows << it->second;
        }
        rows << '\n';
    }
    std::ostringstream out;
    out << "# " << comment << '\n' << s.width() << ' ' << s.height() << '\n';
    for (auto& [c, ch] : pal) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%c %06X\n", ch, c);
        out << buf;
    }
    out << "-\n" << rows.str();
    return out.str();
}

// The golden surface, or an empty one when the file cannot be read.
inline raster::Surface decode(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && !line.empty() && line[0] == '#') {}
    int w = 0, h = 0;
    std::istringstream(line) >> w >> h;
    if (w <= 0 || h <= 0)
        return raster::Surface(1, 1, 0x123456);
    std::map<char, raster::Color> pal;
    while (std::getline(in, line) && line != "-")
        if (line.size() >= 8)
            pal[line[0]] = static_cast<raster::Color>(std::stoul(line.substr(2), nullptr, 16));
    raster::Surface s(w, h, 0x123456);
    for (int y = 0; y < h && std::getline(in, line); ++y)
        for (int x = 0; x < w && x < static_cast<int>(line.size()); ++x)
            raster::rs_pixel(s, x, y, pal.count(line[x]) ? pal[line[x]] : 0x123456);
    return s;
}

// The first rows that differ, for the failure message.
inline std::string differences(const raster::Surface& got, const raster::Surface& want)
{
    if (got.width() != want.width() || got.height() != want.height())
        return "sizes differ";
    std::ostringstream o;
    int shown = 0;
    for (int y = 0; y < got.height() && shown < 5; ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.at(x, y) != want.at(x, y)) {
                char buf[80];
                std::snprintf(buf, sizeof buf, "(%d, %d): %06X, golden %06X\n", x, y, got.at(x, y), want.at(x, y));
                o << buf;
                ++shown;
                break;
            }
    return o.str();
}

}  // namespace gtest_gdev

// Helpers of the picture writers' tests: a scratch folder removed at the end,
// pictures, the outside tools (pngcheck, tiffinfo, Pillow through
// decode_picture.py) run on the files written.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/quoting.h"
#include "support/scratch_dir.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/render_export/imgexport.h"
#include "zanto/platform/platform.h"
#include "zanto/raster/raster.h"

namespace extest {

using bytes = std::vector<unsigned char>;

// A folder of the test's own under the system's temporary directory,
// removed with everything in it when the test ends, passed or not.
struct scratch_dir : ztest::scratch_dir {
    scratch_dir() : ztest::scratch_dir(ztest::temp_root("ZANTOTMP"), "zex") {}
};

// The command's standard output and its exit status.
struct run_result {
    std::string out;
    int status = -1;
};
inline run_result run(const std::string& cmd)
{
    run_result r;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// Writes the file with one of the writers into a descriptor opened here.
template <class Writer>
int write_with(const std::string& path, Writer w)
{
    const int fd = plat_open(path.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
    if (fd < 0)
        return -1;
    const int rc = w(fd);
    plat_close(fd);
    return rc;
}

// Pillow's reading of a file: width, height, mode and the RGB pixels.
struct decoded {
    int width = 0, height = 0;
    std::string mode;
    std::vector<raster::Color> pixels;
    bool ok = false;
};
inline decoded pillow(const std::string& path)
{
    decoded d;
    const run_result r = run("/usr/bin/python3 " + ztest::sh_quote(PICTURE_DECODER) + " " + ztest::sh_quote(path));
    if (r.status != 0) {
        ADD_FAILURE() << "Pillow could not read " << path << ": " << r.out;
        return d;
    }
    const std::size_t nl = r.out.find('\n');
    char mode[16] = {};
    if (nl == std::string::npos || std::sscanf(r.out.c_str(), "%d %d %15s", &d.width, &d.height, mode) != 3)
        return d;
    d.mode = mode;
    const std::string px = r.out.substr(nl + 1);
    if (px.size() != std::size_t(d.width) * std::size_t(d.height) * 3)
        return d;
    d.pixels.resize(px.size() / 3);
    for (std::size_t i = 0; i < d.pixels.size(); ++i)
        d.pixels[i] = raster::rgb(static_cast<unsigned char>(px[3 * i]), static_cast<unsigned char>(px[3 * i + 1]),
                                  static_cast<unsigned char>(px[3 * i + 2]));
    d.ok = true;
    return d;
}

// A picture of gradients, a few shapes and a band of noise.
inline raster::Surface test_picture(int w, int h, unsigned seed = 1)
{
    raster::Surface s(w, h);
    std::mt19937 gen(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            raster::Color c = raster::rgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x ^ y) & 255);
            if (y % 17 == 3)
                c = gen() & 0xFFFFFF;
            s.set(x, y, c);
        }
    raster::rs_rect(s, raster::Pen{false, 0x000000, 2}, raster::Brush::solid(0x3366CC), w / 4, h / 4, w / 2, h / 2);
    return s;
}

// A picture of the given colours in row order, the first pixel colour 0.
inline raster::Surface palette_picture(int w, int h, const std::vector<raster::Color>& colours)
{
    raster::Surface s(w, h);
    std::size_t k = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.set(x, y, colours[k++ % colours.size()]);
    return s;
}

inline bool same_pixels(const decoded& d, const raster::Surface& s)
{
    return d.ok && d.width == s.width() && d.height == s.height() && d.pixels == s.pixels();
}

}  // namespace extest

// The PNG and TIFF writers on an 800 x 600 graph picture, side by side with
// Pillow saving the same pixels (PNG at compression level 6, TIFF with
// PackBits), in one run.  Target: within 1.5 times Pillow's time for each.
// Run by hand: bench_picture_writers [repetitions]; prints milliseconds per file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "zanto/render_export/imgexport.h"
#include "zanto/platform/platform.h"
#include "zanto/raster/raster.h"

namespace {

// A scatter plot: frame, axes, grid, 3000 circle markers in two colours and
// a fitted line, as the Graph window shows one.
raster::Surface graph_picture()
{
    // The size is repeated as (800, 600) in the Python script below, and the two must agree.
    raster::Surface s(800, 600, 0xFFFFFF);
    raster::Pen black{false, 0x000000, 1}, grid{false, 0xDDDDDD, 1};
    raster::rs_rect(s, raster::Pen{false, 0x000000, 2}, raster::Brush::solid(0xEAF2F3), 60, 20, 780, 540);
    // The grid stops short of the frame's right and bottom edges: x runs from 60 to 720 and y from
    // 20 to 488.
    for (int x = 60; x < 780; x += 60)
        raster::rs_line(s, grid, x, 20, x, 540);
    for (int y = 20; y < 540; y += 52)
        raster::rs_line(s, grid, 60, y, 780, y);
    // The fixed seed gives the same picture on every run with the same standard library, so times
    // and file sizes can be compared between runs.
    std::mt19937 gen(5);
    std::normal_distribution<double> n(0, 60);
    for (int i = 0; i < 3000; ++i) {
        const int x = 80 + int(gen() % 680);
        // The trend falls by 0.6 per pixel from 500 at x = 80, with noise of standard deviation
        // 60. Clamping to 30..530 keeps the whole marker, 3 or 4 pixels either side, within the
        // frame's 20..540.
        const int y = std::clamp(int(500 - (x - 80) * 0.6 + n(gen)), 30, 530);
        const raster::Color c = i % 2 ? 0x1A476F : 0x90353B;
        raster::rs_ellipse(s, raster::Pen{false, c, 1}, raster::Brush::solid(c), x - 3, y - 3, x + 4, y + 4);
    }
    // The line follows the trend without the noise: at x = 760 it is 500 - 680 * 0.6 = 92.
    raster::rs_line(s, raster::Pen{false, 0x55752F, 3}, 80, 500, 760, 92);
    for (int x = 60; x <= 780; x += 60)
        raster::rs_line(s, black, x, 540, x, 548);
    return s;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Returns the mean milliseconds per file. w gets an open descriptor and returns 0 for success;
// opening, truncating and closing are timed too, as Pillow's save also opens its file each time. A
// failure ends the program, so no average is printed from incomplete work.
template <class Write>
double time_writer(const std::string& path, int reps, Write w)
{
    const auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
        const int fd = plat_open(path.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
        if (fd < 0 || w(fd) != 0) {
            std::fprintf(stderr, "writing %s failed\n", path.c_str());
            std::exit(1);
        }
        plat_close(fd);
    }
    return seconds_since(t) / reps * 1000;
}

}  // namespace

int main(int argc, char** argv)
{
    const int reps = argc > 1 ? std::atoi(argv[1]) : 50;
    // mkdtemp replaces the X's in place, so this has to be a writable array, and dir is copied
    // from it only afterwards.
    char tmpl[] = "/tmp/zbench_XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    const raster::Surface s = graph_picture();
    const double png = time_writer(dir + "/z.png", reps, [&](int fd) { return png_writefile(s, fd, nullptr); });
    const double tif = time_writer(dir + "/z.tif", reps, [&](int fd) { return tif_writefile(s, s, fd, nullptr); });
    // The same pixels for Pillow, as raw RGB.
    {
        // Colours are 0xRRGGBB, so 0x1A476F becomes the bytes 1A, 47, 6F. The total is 800 * 600 *
        // 3 = 1,440,000 bytes, exactly what Image.frombytes demands for this size.
        std::string rgb;
        for (raster::Color c : s.pixels()) {
            rgb += char(c >> 16 & 255);
            rgb += char(c >> 8 & 255);
            rgb += char(c & 255);
        }
        FILE* f = std::fopen((dir + "/raw.rgb").c_str(), "wb");
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
    }
    // Starting Python, importing Pillow and loading the pixels all happen before the clock starts,
    // so only the saves are timed. The script prints two numbers, PNG then TIFF, which the fscanf
    // below reads in that order.
    const std::string py = "import sys, time\n"
                           "from PIL import Image\n"
                           "d, n = sys.argv[1], int(sys.argv[2])\n"
                           "im = Image.frombytes('RGB', (800, 600), open(d + '/raw.rgb', 'rb').read())\n"
                           "t = time.perf_counter()\n"
                           "for i in range(n): im.save(d + '/p.png', compress_level=6)\n"
                           "a = (time.perf_counter() - t) / n * 1000\n"
                           "t = time.perf_counter()\n"
                           "for i in range(n): im.save(d + '/p.tif', compression='packbits')\n"
                           "b = (time.perf_counter() - t) / n * 1000\n"
                           "print(a, b)\n";
    {
        FILE* f = std::fopen((dir + "/p.py").c_str(), "w");
        std::fputs(py.c_str(), f);
        std::fclose(f);
    }
    // Zero means that there is no Pillow result. popen succeeds once the shell starts, even if
    // Python or Pillow is missing, so it is the count of numbers read that decides; the ratios
    // then print as 0.00.
    double ppng = 0, ptif = 0;
    const std::string cmd = "/usr/bin/python3 " + dir + "/p.py " + dir + " " + std::to_string(reps);
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lf %lf", &ppng, &ptif) != 2)
            ppng = ptif = 0;
        ::pclose(p);
    }
    // A file that cannot be opened counts as 0 bytes, so the table still prints without Pillow's
    // files. The 0L keeps both returns of type long, which the deduced return type needs.
    auto size = [&](const char* name) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
        if (!f)
            return 0L;
        std::fseek(f, 0, SEEK_END);
        const long n = std::ftell(f);
        std::fclose(f);
        return n;
    };
    std::printf("800 x 600 graph, %d files each, ms per file (bytes)\n", reps);
    std::printf("PNG  Zanto %7.2f (%ld)   Pillow level 6 %7.2f (%ld)   ratio %.2f\n", png, size("z.png"), ppng,
                size("p.png"), ppng > 0 ? png / ppng : 0.0);
    std::printf("TIFF Zanto %7.2f (%ld)   Pillow PackBits %7.2f (%ld)   ratio %.2f\n", tif, size("z.tif"), ptif,
                size("p.tif"), ptif > 0 ? tif / ptif : 0.0);
    // Comes after the printing, because size() reads the files in this directory.
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}

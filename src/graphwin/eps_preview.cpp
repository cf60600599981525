// An EPS file with a preview: the file the PostScript device wrote is
// rebuilt as a DOS EPS binary, a 32-byte header, the PostScript and a TIFF
// picture of the Graph window stretched to the graph's size in points.
#include <cstdint>
#include <cstring>
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/render/psw.h"
#include "zanto/core/rc.h"

namespace {

void put32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A private temporary file (the picture), closed and erased when the guard
// ends; the erasing allocates nothing, so it cannot fail while an exception
// passes.
struct temp_file {
    std::string name;
    int fd = -1;
    ~temp_file()
    {
        if (fd >= 0)
            fio_close(fd);
        if (!name.empty())
            fio_erase(name.c_str());
    }
};

}  // namespace

bool psw_copyfile(int source, int destination)
{
    if (plat_seek(source, 0, 0) < 0)
        return true;
    char buf[1024];
    for (;;) {
        const long n = fio_read(source, buf, sizeof buf);
        if (n <= 0)
            return n < 0;
        if (fio_write(destination, buf, static_cast<std::size_t>(n)) != n)
            return true;
    }
}

int psw_preview(grwin_graph* g, psw_ctx* ctx, const char* path)
{
    if (!ctx->preview)
        return 691;
    return psw_epspreview(g, ctx, path);
}

int psw_epspreview(grwin_graph* g, psw_ctx* ctx, const char* path)
{
    const int eps = fio_open(path, 0);
    if (eps < 0)
        return -eps;
    struct closer {
        int fd;
        ~closer() { fio_close(fd); }
    } eps_guard{eps};

    // The combined file is made beside the EPS file (a link followed to
    // its target) and renamed over it at the end, so the EPS file is
    // replaced whole or not at all.
    std::string target;
    if (!plat_resolvelinks(path, target))
        target = path;
    // The owner closes and erases the combined file on every way out short
    // of its renaming (an exception included).
    fio_pendingfile combined;
    if (!combined.create(target))
        return err_file(603, path);

    const double mag = ctx->mag / 100.0;
    const int width = static_cast<int>(mag * ctx->xmag / 100.0 * ctx->width * 72);
    const int height = static_cast<int>(mag * ctx->ymag / 100.0 * ctx->height * 72);

    temp_file tiff;
    char name[PATH_BUFSIZE];
    tiff.name = tmp_newname(name, sizeof name);
    // The picture's file is opened quietly (a fresh name is no news to the
    // user); a failure is reported here.
    tiff.fd = fio_open(tiff.name.c_str(), FIO_WRITE | FIO_REPLACE | FIO_QUIET);
    if (tiff.fd < 0) {
        tiff.fd = -1;
        return 691;
    }
    if (tif_export(g, tiff.name.c_str(), tiff.fd, true, 8, width, height) != 0)
        return 691;
    fio_close(tiff.fd);
    tiff.fd = fio_open(tiff.name.c_str(), 0);
    if (tiff.fd < 0) {
        const int rc = -tiff.fd;
        tiff.fd = -1;
        return rc;
    }

    const std::int64_t epslen = plat_seek(eps, 0, 2), tiflen = plat_seek(tiff.fd, 0, 2);
    if (epslen < 0 || tiflen < 0 || epslen + tiflen + 32 > 0xFFFFFFFFLL)
        return err_file(692, path);
    unsigned char head[32] = {0xC5, 0xD0, 0xD3, 0xC6};
    put32(head + 4, 32);
    put32(head + 8, static_cast<std::uint32_t>(epslen));
    put32(head + 20, static_cast<std::uint32_t>(32 + epslen));
    put32(head + 24, static_cast<std::uint32_t>(tiflen));
    head[28] = head[29] = 0xFF;
    const int out = combined.fd();
    if (fio_write(out, head, sizeof head) != static_cast<long>(sizeof head) || psw_copyfile(eps, out) ||
        psw_copyfile(tiff.fd, out) || !combined.close(false))
        return err_file(693, path);
    if (!combined.place())
        return err_msg(694);
    return 0;
}

// An EPS file with a preview: the file the PostScript device wrote is
// rebuilt as a DOS EPS binary, a 32-byte header, the PostScript and a TIFF
// picture of the Graph window stretched to the graph's size in points.
#include <cstdint>
#include <cstring>
#include <string>

#include "zanto/core/fileio.h"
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

// A descriptor closed, and its file erased, when the guard ends.
struct temp_file {
    std::string name;
    int fd = -1;
    ~temp_file()
    {
        if (fd >= 0)
            fio_close(fd);
        if (!name.empty())
            fio_eraseregular(name.c_str());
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
    temp_file combined;
    combined.name = tmp_besidename(target);
    // Temporary files are opened quietly (a fresh name is no news to the
    // user); a failure is reported here.
    constexpr int TEMP_WRITE = FIO_WRITE | FIO_REPLACE | FIO_QUIET;
    combined.fd = fio_open(combined.name.c_str(), TEMP_WRITE);
    if (combined.fd < 0) {
        const int rc = combined.fd == -1 ? RC_BREAK : err_file(-combined.fd, combined.name.c_str());
        combined.name.clear();
        return rc;
    }

    const double mag = ctx->mag / 100.0;
    const int width = static_cast<int>(mag * ctx->xmag / 100.0 * ctx->width * 72);
    const int height = static_cast<int>(mag * ctx->ymag / 100.0 * ctx->height * 72);

    temp_file tiff;
    char name[PATH_BUFSIZE];
    tiff.name = tmp_newname(name, sizeof name);
    tiff.fd = fio_open(tiff.name.c_str(), TEMP_WRITE);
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
    if (fio_write(combined.fd, head, sizeof head) != static_cast<long>(sizeof head) || psw_copyfile(eps, combined.fd) ||
        psw_copyfile(tiff.fd, combined.fd))
        return err_file(693, combined.name.c_str());
    const int closed = fio_close(combined.fd);
    combined.fd = -1;
    if (closed != 0)
        return err_file(693, combined.name.c_str());
    if (plat_rename(combined.name.c_str(), target.c_str()) != 0)
        return err_msg(694);
    combined.name.clear();  // it is the EPS file now
    return 0;
}

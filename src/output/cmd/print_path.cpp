// The print path: a file rendered through the paginator and the PostScript
// device into a temporary file, which the system's print command `lp`
// receives as its argument.  lp is started without a shell, and only when
// printing is asked for; a system without it gets a message, not a job.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/output/pager.h"
#include "zanto/output_cmd/print_files.h"
#include "zanto/core/paths.h"
#include "zanto/core/pending_file.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"

namespace {

constexpr int RC_IOERROR = 691;

// Closes the input on every way out, an allocation that fails included.
struct input_file {
    int fd;
    ~input_file() { fio_close(fd); }
};

}  // namespace

int prn_printps(const char* psfile)
{
    char path[PATH_BUFSIZE];
    std::snprintf(path, sizeof path, "%s", psfile);
    fname_absolute(path);  // a name beginning with "-" is never read as an option
    const int status = plat_runwait({"lp", path});
    if (status == PLAT_RUN_NOTFOUND) {
        out_err("lp not found: no printer is available\n");
        return RC_IOERROR;
    }
    if (status != 0) {
        out_err("lp could not print " + std::string(path) + "\n");
        return RC_IOERROR;
    }
    return 0;
}

int prn_printfile(const char* file, bool markup)
{
    const int in = fio_open(file, FIO_TEXT);
    if (in < 0)
        return -in;
    const input_file input{in};
    // The PostScript goes to a temporary file that its owner closes and
    // erases on every way out: after lp had it, on an error, and when an
    // allocation fails half way.
    char psname[PATH_BUFSIZE];
    tmp_newname(psname, sizeof psname);
    fio_inplacefile ps;
    const int out = ps.open(psname, FIO_WRITE | FIO_REPLACE);
    if (out < 0)
        return -out;
    auto device = std::make_unique<pst_device>();
    pst_factory(device.get(), out);
    // The pager prints no pages of 12 lines or fewer; the device follows it.
    if (device->page_length <= 12)
        device->page_length = 0;
    auto pager = std::make_unique<out_pager>();
    std::snprintf(pager->title, sizeof pager->title, "%s", path_base(file));
    qtx_context* source = qtx_create();
    int rc = 0;
    const int left = static_cast<int>(device->left / (0.6 * device->fontsize));
    const int top = static_cast<int>(device->top / device->fontsize);
    if (!source) {
        rc = err_msg(RC_NOMEM);
    } else if (!out_pageropen(source, pager.get(), pst_pagerdevice, device.get(), device->page_width,
                              device->page_length, left, top, false)) {
        // No memory for the pager's own context: nothing would be printed.
        qtx_close(source);
        out_pagerclose(pager.get());
        rc = err_msg(RC_NOMEM);
    } else {
        int lineend = 0;
        qtx_writetext_begin(&lineend);
        char buf[512];
        for (;;) {
            if ((rc = brk_poll()) != 0)
                break;
            const long n = fio_read(in, buf, sizeof buf);
            if (n <= 0)
                break;
            if (markup)
                qtx_writetext(&lineend, source, buf, static_cast<int>(n));
            else
                qtx_writeplainlines(&lineend, source, buf, static_cast<int>(n));
        }
        qtx_close(source);  // the end of the input reaches the pager
        out_pagerclose(pager.get());
    }
    const bool written = pst_flush(device.get());
    const bool closed = ps.close();
    if (rc)
        return rc;
    if (!written || !closed)
        return err_file(RC_IOWRITE, psname);
    return prn_printps(psname);
}

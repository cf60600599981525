// Fuzz target of the readers of files that package and update sites serve:
// the first byte chooses the reader, the rest is the file.  What reads
// without error is also shown, as `net` shows it.
//   0  a package description from a site, then its files checked against a
//      web site's root and the package shown in full
//   1  a tracking-file entry, shown in the short form
//   2  a site's table of contents, shown
//   3  an update index of a web site, 4 of a local disk
//   5  an update contents file of a web site's folder, 6 of a local one
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "update_common.h"
#include "zanto/net/netstream.h"
#include "zanto/net/packages.h"
#include "zanto/output/print.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int which = data[0] % 7;
    const int flags = data[0] / 7;  // the display flags of a package
    const std::string path = fuzz::write_input(data + 1, size - 1);
    out_capture shown;
    net_stream s;
    if (which <= 4 && net_stream_open(s, path.c_str(), NS_READ, true) != 0)
        return 0;
    switch (which) {
    case 0: {
        net_pkg p;
        p.site = "http://127.0.0.1:1/a/b";
        p.name = "x.pkg";
        const int rc = net_readpkg(p, s, false);
        if ((rc == 0 || rc == -1) && net_checkclimb(p) == 0)
            net_showpkg(p, flags | 1);
        break;
    }
    case 1: {
        net_pkg p;
        if (net_readpkg(p, s, true) <= 0)
            net_showpkg(p, flags & ~1);
        break;
    }
    case 2: {
        net_toc toc;
        if (net_readtoc(toc, s) == 0)
            net_showsite(toc);
        break;
    }
    case 3:
    case 4: {
        std::string dir;
        upd::readindex(s, which == 3 ? "http://127.0.0.1:1/u" : "/nonexistent/u", which == 3, (flags & 1) != 0, dir);
        break;
    }
    default: {
        std::vector<upd::upd_file> files;
        upd::readcontents(path, (flags & 1) ? 1 : 0, which == 5 ? "http://127.0.0.1:1/u/ado" : "/nonexistent/u/ado",
                          files);
        break;
    }
    }
    if (which <= 4)
        net_stream_close(s);
    return 0;
}

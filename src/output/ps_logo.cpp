// PostScript lines written straight to an open file, and the logo procedure
// that PostScript page trailers call.  Both the graph exports and the
// text-to-PostScript conversion use the same definitions.
#include <cstring>
#include <string>

#include "zanto/output/pager.h"
#include "zanto/platform/platform.h"

namespace {

// The logo: "Zanto" in Helvetica-Oblique, right-aligned at (x, y) points,
// in black.  Operands x y size; everything it changes is restored.
const char* const LOGO_PROCS[] = {
    "/Zlogo {gsave 0 setgray /Helvetica-Oblique findfont exch scalefont setfont",
    " moveto (Zanto) dup stringwidth pop neg 0 rmoveto show grestore} def",
};

}  // namespace

bool psout_putline(const char* text, int fd)
{
    std::string line(text);
    line += "\r\n";
    const long n = plat_write(fd, line.data(), line.size());
    return n < 0 || static_cast<std::size_t>(n) != line.size();
}

bool psout_logoprocs(int fd)
{
    bool failed = false;
    for (const char* l : LOGO_PROCS)
        failed = psout_putline(l, fd) || failed;
    return failed;
}

// Printer pages as a PostScript file: the output of the virtual printer.
// Each page is a picture drawn by the raster engine at the printer's
// resolution, written as one RGB image, deflated and ASCII85-encoded, on a
// page of its own; the file follows the document structuring conventions
// (header comments, pages numbered, trailer with the page count).
#pragma once
#include <cstdint>
#include <string>

#include <zlib.h>

#include "zanto/raster/raster.h"

struct prn_psfile {
    int fd = -1;                            // the open output file (the caller opens and closes it)
    double width_in = 8.5, height_in = 11;  // the paper
    int pages = 0;                          // pages written
    bool failed = false;                    // a write or the compression failed; later writes do nothing
    std::string pending;                    // bytes waiting for the next write
};

// The header comments and the prolog; false when the write failed.
bool prn_psbegin(prn_psfile& f, const char* title);
// One page: the picture scaled over the whole paper.  False on failure.
bool prn_pspage(prn_psfile& f, const raster::Surface& page);
// The trailer with the page count; false when any write failed.
bool prn_psend(prn_psfile& f);

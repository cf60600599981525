// Printing: the paginator, which turns rendered output lines into pages for
// a page device, and the PostScript page device.
//
// A print job: fill the pager's title (and user and project for the
// identification block), out_pageropen with a device, feed rendered lines
// (out_pagerline with code 1, or render a file through a source context whose
// line callback the pager takes over), end the input (code 4, or closing the
// source context), then out_pagerclose.  The pager speaks to the device only
// through its callback and the numbered requests below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "zanto/output/qtx.h"

// Requests from the pager to its device.  A device answers -9999 to any
// request but the geometry queries, PAGER_ENDDOC and PAGER_CLOSED to cancel
// the job.
enum : int {
    PAGER_LINE = 1,          // a line of the page (the rendered line)
    PAGER_LENGTH = 1000,     // body lines per page?
    PAGER_WIDTH = 1001,      // columns per page?
    PAGER_TOP = 1002,        // top margin in lines?
    PAGER_LEFT = 1003,       // left margin in columns?
    PAGER_BEGINDOC = 1004,   // begin the document (once, before the first page)
    PAGER_BEGINPAGE = 1005,  // begin a page (the rendered header)
    PAGER_CMDNUMBER = 1006,  // command number for the margin (the rendered number)
    PAGER_ENDPAGE = 1007,    // end the page
    PAGER_ENDDOC = 1009,     // end the document
    PAGER_OPEN = 1010,       // the first request of a job
    PAGER_CLOSED = 1011,     // the job is closed (a notice)
    PAGER_CANCEL = -9999,    // a device's answer that cancels the job
};

using out_pagerdev = int (*)(void* data, const qtx_line* line, int request);

// One print job; the caller owns it for the length of the job.  Only one
// job runs at a time (the hold area is process-wide).
struct out_pager {
    qtx_context* header_ctx = nullptr;  // renders headers, numbers, identification
    int state = 0;         // 0 new, 1 open, 2 document begun and no page open, 3 page open, 4 closed, 5 cancelled
    int width = 0;         // columns, 20 to 255
    int length = 0;        // body lines per page; 0: one endless page without headers
    int left = 0;          // left margin in columns (command numbers from 4 on)
    int top = 0;           // top margin in lines (for the device)
    int next_command = 1;  // number of the next command line
    int body_lines = 0;    // lines placed on the current page
    int held = 0;          // lines in the hold area
    int pages = 0;         // pages begun
    out_pagerdev device = nullptr;
    void* device_data = nullptr;
    bool ident = false;   // the first page carries the identification block
    char title[81] = {};  // header title (a title of 80 characters is never shown)
    char user[81] = {};
    char project[81] = {};
    unsigned char header_line[QTX_LINEBUF] = {};  // the last line rendered through header_ctx
};

// Opens the job: width, length and the margins as given, or -1 to ask the
// device.  source is an output context whose finished lines are to be
// paginated, or null when the caller feeds lines itself.  False when the
// pager's own output context cannot be made (no memory): the job is then
// cancelled and writes nothing, which the caller reports as an error.
[[nodiscard]] bool out_pageropen(qtx_context* source, out_pager* pager, out_pagerdev device, void* device_data,
                                 int width, int length, int left, int top, bool ident);
// The line entry (the signature of a context's line callback): code 1 a
// finished line, codes 4 and 1009 end the input; other codes are ignored.
int out_pagerline(void* pager, const qtx_line* line, int code);
// Finishes the device protocol and frees the header context.
void out_pagerclose(out_pager* pager);

// ---------------------------------------------------------------------------
// The PostScript page device.  The caller opens the output file, fills the
// record and passes it as the pager's device data with pst_pagerdevice.
struct pst_colour {
    int red = 0, blue = 0, green = 0;  // 0 to 255, stored in this order
    bool bold = false;
    bool underline = false;
};

struct pst_device {
    int fd = -1;                                          // the open output file
    double left = 72, top = 72, right = 72, bottom = 72;  // margins in points
    bool header = true;                                   // draw the page header
    bool cmdnumbers = true;                               // draw command numbers in the margin
    bool logo = false;                                    // the logo procedure in the prolog, the logo on every page
    int fontsize = 9;                                     // points; also the line spacing
    double paper_width = 8.5, paper_height = 11;          // inches
    pst_colour colours[8];                                // per colour class 0 to 7
    int page_width = 0;                                   // columns
    int page_length = 0;                                  // body lines per page
    int spare_lines = 0;                                  // lines since the last page end when page_length is 0
    double line_width = 0.5;
    // Writes go through a buffer; a failed write is remembered (the rest of
    // the job writes nothing) so that the caller can report it.
    bool write_failed = false;
    std::size_t buffered = 0;
    char buffer[65536];
};

// The factory set-up: letter paper, 1-inch margins, 9-point type, header and
// command numbers on, black text with red errors and blue links; the page
// width and length computed from them (86 columns, 72 lines).
void pst_factory(pst_device* d, int fd);
// The device routine; it never cancels (answers 0).
int pst_pagerdevice(void* device, const qtx_line* line, int request);
// Writes what is still buffered; false when a write failed (now or before).
bool pst_flush(pst_device* d);

// Writes the text and a carriage return and line feed to the open file
// (src/output/ps_logo.cpp); true when the write failed or was short.
bool psout_putline(const char* text, int fd);
// Writes the definition of the logo procedure "Zlogo" (operands: x y size
// in points; "Zanto" right-aligned at the point, in black).  True when a
// write failed.
bool psout_logoprocs(int fd);

// ---------------------------------------------------------------------------

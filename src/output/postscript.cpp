// The PostScript page device of the paginator: one self-contained document
// in the fixed-pitch Courier typeface re-encoded to ISO Latin-1, with the
// colours, bold, italic and underlined runs of the rendered lines, and the
// line-drawing characters of tables drawn as strokes.  Every line written
// ends with CR LF.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "zanto/output/pager.h"
#include "zanto/platform/platform.h"
#include "zanto/output/qtx.h"

namespace {

// The page counter numbers the "%%Page:" comments; each document's prolog
// starts it at 1.
int page_counter = 1;

constexpr int SPARE_PAGE = 60;  // lines per page when the page length is 0

// Once write_failed is set, further calls return at once, so the procedures below can write
// without checking a result after each piece.
void put(pst_device* d, std::string_view s)
{
    if (d->write_failed)
        return;
    // The buffer is emptied before the new bytes are copied, which keeps the output in order; a
    // piece that fills it exactly still fits.
    if (d->buffered + s.size() > sizeof d->buffer) {
        if (!pst_flush(d))
            return;
        // A piece larger than the whole buffer goes straight to the file. That keeps the order
        // too, since the flush above has just written everything before it.
        if (s.size() > sizeof d->buffer) {
            const long n = plat_write(d->fd, s.data(), s.size());
            if (n < 0 || static_cast<std::size_t>(n) != s.size())
                d->write_failed = true;
            return;
        }
    }
    std::memcpy(d->buffer + d->buffered, s.data(), s.size());
    d->buffered += s.size();
}

void line(pst_device* d, std::string_view s)
{
    put(d, s);
    put(d, "\r\n");
}

template <class... A>
void linef(pst_device* d, const char* fmt, A... args)
{
    // The text is cut at 511 characters. As fmt goes through snprintf, a literal percent sign must
    // be doubled here: "%%%%Page" comes out as "%%Page", while line() writes its text unchanged.
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    line(d, buf);
}

// Run text: "(", ")" and "\" get a backslash, every other byte is written
// as it is.
void escaped(pst_device* d, const char* text, std::size_t n)
{
    // from marks the first byte not yet written, so stretches without special characters go out in
    // one piece: "f(x)" is written as "f", "\(", "x", "\)" and an empty rest.
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '(' || c == ')' || c == '\\') {
            put(d, std::string_view(text + from, i - from));
            const char esc[2] = {'\\', c};
            put(d, std::string_view(esc, 2));
            from = i + 1;
        }
    }
    put(d, std::string_view(text + from, n - from));
}

void repeat(pst_device* d, std::string_view word, int n)
{
    for (int i = 0; i < n; ++i)
        put(d, word);
}

// Fractions of a point are dropped, not rounded: 10.8 becomes 10.
int points(double v) { return static_cast<int>(v); }

// A character-cell procedure: the opening every one but bs shares, its
// coordinates and segments, the move to the cell's lower right corner.
void cell_procedure(pst_device* d, const char* name, const char* body)
{
    linef(d, "/%s {", name);
    // cp leaves x and then y on the operand stack, so y0 has to be taken off first.
    line(d, "\tcp");
    line(d, "\t/y0 exch def");
    line(d, "\t/x0 exch def");
    linef(d, "\t/fsize %i def", d->fontsize);
    // A Courier character is 0.6 of the font size wide. At size 9 the cell is 5.4 points wide, its
    // centre xc lies 2.7 points to the right, ya lies 2.7 points above the baseline and yt 9
    // points above it.
    linef(d, "\t/fwidth %f def", 0.6);
    line(d, "\t/xa {fsize fwidth mul x0 add} def");
    line(d, "\t/xc {fsize fwidth mul 2 div x0 add} def");
    line(d, "\t/ya {fsize fwidth 2 div mul y0 add} def");
    line(d, "\t/yt {y0 fsize add} def");
    // The body already carries its own CR LF ends, hence put and not line.
    put(d, body);
    // Leaving the current point one cell further on lets strokes and shown text follow each other
    // in a line, as show advances in the same way.
    line(d, "\txa y0 moveto");
    line(d, "\tclear");
    line(d, "} def");
    line(d, "");
}

void prolog(pst_device* d)
{
    page_counter = 1;
    line(d, "%!PS-Adobe-2.0");
    line(d, "%% This is a Zanto generated postscript file");
    line(d, "%%Pages: (atend)");
    linef(d, "%f setlinewidth", d->line_width);
    line(d, "");
    line(d, "/cp {currentpoint} def");
    line(d, "");
    // Each pair holds the font to copy and the name its re-encoded copy is registered under; reg,
    // it, bf and bfit below look up the second name.
    const char* const fonts[][2] = {{"Courier", "Courier-ISOLatin1"},
                                    {"Courier-Oblique", "Courier-Oblique-ISOLatin1"},
                                    {"Courier-Bold", "Courier-Bold-ISOLatin1"},
                                    {"Courier-BoldOblique", "Courier-BoldOblique-ISOLatin1"}};
    for (const auto& f : fonts) {
        linef(d, "/%s findfont", f[0]);
        line(d, "\t\tdup length dict begin");
        // Every entry of the font dictionary is copied except FID, which definefont must supply
        // itself for the new font.
        line(d, "\t\t{1 index /FID ne {def} {pop pop} ifelse} forall");
        line(d, "\t\t/Encoding ISOLatin1Encoding def");
        line(d, "\t\tcurrentdict");
        line(d, "end");
        linef(d, "/%s exch definefont pop", f[1]);
        line(d, "");
    }
    const int fs = d->fontsize;
    linef(d, "/reg {/Courier-ISOLatin1 findfont %i scalefont setfont } def", fs);
    linef(d, "/it {/Courier-Oblique-ISOLatin1 findfont %i scalefont setfont } def", fs);
    linef(d, "/bf {/Courier-Bold-ISOLatin1 findfont %i scalefont setfont} def", fs);
    linef(d, "/bfit {/Courier-BoldOblique-ISOLatin1 findfont %i scalefont setfont} def", fs);
    line(d, "");
    // Turns a number of lines into points: at size 9, "2 line" gives 18.
    linef(d, "/line {%i mul} def", fs);
    // Drops the x of the current point, lowers y by one line and goes back to the left margin:
    // from (200, 711) at size 9 and margin 72 to (72, 702).
    linef(d, "/nextline {cp exch pop 1 line sub %i exch moveto clear} def", points(d->left));
    line(d, "");
    cell_procedure(d, "dash", "\tx0 ya moveto\r\n\txa ya lineto\r\n");
    // Like a cell procedure, but the stroke lies below the baseline, by 0.08 of the font size
    // (0.72 points at size 9).
    line(d, "/uldash {");
    line(d, "\tcp");
    line(d, "\t/y0 exch def");
    line(d, "\t/x0 exch def");
    linef(d, "\t/fsize %i def", fs);
    linef(d, "\t/fwidth %f def", 0.6);
    line(d, "\t/xa {fsize fwidth mul x0 add} def");
    line(d, "\t/ya {y0 .08 fsize mul sub} def");
    line(d, "\tx0 ya moveto");
    line(d, "\txa ya lineto");
    line(d, "\txa y0 moveto");
    line(d, "\tclear");
    line(d, "} def");
    line(d, "");
    // Steps back one cell, so that text_run can return to the start of a run it has just shown and
    // underline it.
    linef(d, "/bs {clear cp exch %i %f mul sub exch moveto clear} def", fs, 0.6);
    line(d, "");
    cell_procedure(d, "plus", "\tx0 ya moveto\r\n\txa ya lineto\r\n\txc y0 moveto\r\n\txc yt lineto\r\n");
    cell_procedure(d, "lt", "\txc yt moveto\r\n\txc y0 lineto\r\n\txc ya moveto\r\n\txa ya lineto\r\n");
    cell_procedure(d, "rt", "\txc y0 moveto\r\n\txc yt lineto\r\n\txc ya moveto\r\n\tx0 ya lineto\r\n");
    cell_procedure(d, "bott", "\tx0 ya moveto\r\n\txa ya lineto\r\n\txc ya moveto\r\n\txc yt lineto\r\n");
    cell_procedure(d, "blc", "\txc yt moveto\r\n\txc ya lineto\r\n\txa ya lineto\r\n");
    cell_procedure(d, "brc", "\txc yt moveto\r\n\txc ya lineto\r\n\tx0 ya lineto\r\n");
    cell_procedure(d, "topt", "\tx0 ya moveto\r\n\txa ya lineto\r\n\txc ya moveto\r\n\txc y0 lineto\r\n");
    cell_procedure(d, "tlc", "\txc y0 moveto\r\n\txc ya lineto\r\n\txa ya lineto\r\n");
    cell_procedure(d, "trc", "\tx0 ya moveto\r\n\txc ya lineto\r\n\txc y0 lineto\r\n");
    cell_procedure(d, "bar", "\txc y0 moveto\r\n\txc yt lineto\r\n");
    // The numbers index d->colours and agree with the style classes in text_run, which writes
    // these names as PostScript words; a change here has to be made there as well.
    const struct {
        const char* name;
        int entry;
    } colours[] = {{"error", 4}, {"standard", 2}, {"link", 6}, {"results", 1}, {"input", 5}, {"hilite", 7}};
    for (const auto& c : colours) {
        const pst_colour& e = d->colours[c.entry];
        // setrgbcolor takes components from 0 to 1, so 255 becomes 1.0.
        linef(d, "/%s {%f %f %f setrgbcolor} def", c.name, e.red / 255.0, e.green / 255.0, e.blue / 255.0);
    }
    line(d, "");
    // psout_logoprocs writes to the descriptor directly, past the buffer. Without the flush the
    // logo procedure would land ahead of the prolog lines still buffered. It returns true on
    // failure.
    if (d->logo && pst_flush(d) && psout_logoprocs(d->fd))
        d->write_failed = true;
    if (d->page_length == 0) {
        // Without pages the lines run on in pages of 60: start at the top
        // of the paper, and begin each new page there.
        linef(d, "/newpage {%i %i 1 line sub moveto} def", points(d->left), points(d->paper_height * 72 - d->top));
        line(d, "");
        line(d, "newpage");
    }
}

void begin_page(pst_device* d, const qtx_line* header)
{
    line(d, "newpath");
    linef(d, "%%%%Page: Page %d", page_counter);
    linef(d, "%f setlinewidth", d->line_width);
    const double body = static_cast<double>(d->page_length) * d->fontsize;
    linef(d, "%i %i 2 line sub moveto", points(d->left), points(body + d->top + d->bottom));
    // A missing header line only skips the text; the move to the body below does not depend on it.
    if (d->header && header) {
        const char* t = qtx_line_text(header);
        put(d, "reg (");
        escaped(d, t, std::strlen(t));
        line(d, ") show");
    }
    linef(d, "%i %i 1 line sub moveto", points(d->left), points(body + d->bottom));
}

// Shows the number to the left of the current point and then returns there, so the body line that
// follows starts where it would have started anyway.
void command_number(pst_device* d, const qtx_line* number)
{
    if (!d->cmdnumbers || !number)
        return;
    char head[80];
    // The first cp leaves x and y on the stack for the closing moveto; the second is used up by
    // the shift to the left, which is 10 points at size 9 (10.8 cut).
    std::snprintf(head, sizeof head, "cp cp exch %i sub exch moveto standard reg (",
                  static_cast<int>(1.2 * d->fontsize));
    put(d, head);
    const char* t = qtx_line_text(number);
    escaped(d, t, std::strlen(t));
    line(d, ") show moveto");
}

// Maps a byte of a line-drawing run to the prolog procedure that strokes it. The blank ending each
// word separates it from the next; for a null result body_line writes nothing.
const char* drawing_procedure(unsigned char c)
{
    switch (c) {
    case 45: return "dash ";
    case 43: return "plus ";
    case 3: return "lt ";
    case 4: return "rt ";
    case 2: return "bott ";
    case 6: return "blc ";
    case 5: return "brc ";
    case 1: return "topt ";
    case 8: return "tlc ";
    case 7: return "trc ";
    case 124: return "bar ";
    default: return nullptr;
    }
}

void text_run(pst_device* d, std::uint8_t style, const char* text, int n)
{
    const int cls = style & QTX_CLASSMASK;
    const char* colour = nullptr;
    switch (cls) {
    case 1: colour = "results "; break;
    case 2: colour = "standard "; break;
    case 4: colour = "error "; break;
    case 5: colour = "input "; break;
    case 6: colour = "link "; break;
    case 7: colour = "hilite "; break;
    default: break;  // classes 0 and 3 keep the colour in effect
    }
    if (colour)
        put(d, colour);
    // Classes 0 and 3 set no colour but still take their bold and underline attributes from entry
    // 3.
    const pst_colour& entry = d->colours[cls == 0 || cls == 3 ? 3 : cls];
    const int font = style & QTX_FONTMASK;
    // A bold entry turns plain and italic runs alike into bold.
    if (font == QTX_BOLD)
        put(d, "bf ");
    else if (font == QTX_ITALIC)
        put(d, entry.bold ? "bf " : "it ");
    else
        put(d, entry.bold ? "bf " : "reg ");
    put(d, "(");
    escaped(d, text, static_cast<std::size_t>(n));
    put(d, ") show ");
    // The underline is drawn after the text: n steps back, then n short strokes, which bring the
    // current point to the end of the run again.
    if ((style & QTX_UNDERLINE) || entry.underline) {
        repeat(d, "bs ", n);
        char buf[160];
        // stroke paints with the line width in effect when it runs, so strokes still pending are
        // painted before the width changes to 0.05 of the font size. It also discards the current
        // point, hence the cp before it and the moveto after it.
        std::snprintf(buf, sizeof buf,
                      "clear cp stroke moveto cp newpath moveto clear cp %i .05 mul setlinewidth moveto ", d->fontsize);
        put(d, buf);
        repeat(d, "uldash ", n);
        // In the same way the underline is stroked while its own width still holds; only then does
        // the normal width return.
        std::snprintf(buf, sizeof buf,
                      "clear cp stroke moveto clear cp newpath moveto cp %f setlinewidth stroke moveto ",
                      d->line_width);
        put(d, buf);
    }
}

void body_line(pst_device* d, const qtx_line* l)
{
    const unsigned char* runs = qtx_line_runs(l);
    const char* text = qtx_line_text(l);
    const int len = qtx_line_textlen(l);
    // The run table holds the number of runs less one, the start of the first run, and then a
    // style and an end for each. The bytes 1, 0, s, 5, t, 9 mean style s for characters 0 to 4 and
    // style t for 5 to 8.
    const int nruns = runs[0] + 1;
    int start = runs[1];
    for (int i = 0; i < nruns; ++i) {
        const std::uint8_t style = runs[2 + 2 * i];
        int end = runs[3 + 2 * i];
        // An end beyond the text is pulled back, so no byte after the line is read.
        if (end > len)
            end = len;
        if (end > start) {
            if (style & QTX_LINEDRAW) {
                for (int k = start; k < end; ++k)
                    if (const char* proc = drawing_procedure(static_cast<unsigned char>(text[k])))
                        put(d, proc);
            } else {
                text_run(d, style, text + start, end - start);
            }
        }
        // start only moves forward; an empty run leaves it alone and the next run continues from
        // the same place.
        if (end > start)
            start = end;
    }
    line(d, " nextline");
    // Lines are counted only in a document without pages. The 60th ends the page and sets the
    // count to 0, so that a count above 0 tells trailer of a page begun but not yet shown.
    if (d->page_length == 0 && ++d->spare_lines >= SPARE_PAGE) {
        line(d, "showpage");
        line(d, "newpage");
        d->spare_lines = 0;
        ++page_counter;
    }
}

void trailer(pst_device* d)
{
    if (d->page_length == 0 && d->spare_lines > 0) {
        // The last page of a document without pages is shown too.
        line(d, "stroke showpage");
        ++page_counter;
        d->spare_lines = 0;
    }
    line(d, "%%Trailer");
    // page_counter is the number of the next page, one more than the pages finished: after two
    // pages it stands at 3. This is the total the prolog promised with "(atend)".
    linef(d, "%%%%Pages: %d", page_counter - 1);
    line(d, "%%EOF");
}

}  // namespace

// Writes out the whole buffer, going on after a partial write. The buffer counts as empty
// afterwards even on failure, so false means that bytes were lost.
bool pst_flush(pst_device* d)
{
    if (d->write_failed)
        return false;
    std::size_t done = 0;
    while (done < d->buffered) {
        const long n = plat_write(d->fd, d->buffer + done, d->buffered - done);
        // A write of 0 bytes counts as a failure too; otherwise the loop could run forever.
        if (n <= 0) {
            d->write_failed = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    d->buffered = 0;
    return !d->write_failed;
}

void pst_factory(pst_device* d, int fd)
{
    d->fd = fd;
    // Margins are in points, so 72 is one inch; the paper sizes below are in inches.
    d->left = d->top = d->right = d->bottom = 72;
    d->header = true;
    d->cmdnumbers = true;
    d->logo = false;
    d->fontsize = 9;
    d->paper_width = 8.5;
    d->paper_height = 11;
    for (pst_colour& c : d->colours)
        c = pst_colour{};
    d->colours[4].red = 255;   // errors in red
    d->colours[6].blue = 255;  // links in blue
    d->colours[6].underline = true;
    // Derived from the margins, paper and font size, which must be set first: 468 / 5.4 gives 86
    // columns and 648 / 9 gives 72 lines. pst_pagerdevice does not work them out again.
    d->page_width = static_cast<int>((d->paper_width * 72 - d->left - d->right) / (0.6 * d->fontsize));
    d->page_length = static_cast<int>((d->paper_height * 72 - d->top - d->bottom) / d->fontsize);
    d->spare_lines = 0;
    d->line_width = 0.5;
    d->write_failed = false;
    d->buffered = 0;
}

// The pager's callback. The meaning of l depends on the request: the header line, the command
// number or a body line. The result is 0 even after a failed write; that shows only in
// write_failed.
int pst_pagerdevice(void* device, const qtx_line* l, int request)
{
    auto* d = static_cast<pst_device*>(device);
    // Set again at every request, so a width stored in the device between requests has no effect.
    d->line_width = 0.5;
    switch (request) {
    case PAGER_BEGINDOC: prolog(d); break;
    case PAGER_BEGINPAGE: begin_page(d, l); break;
    case PAGER_CMDNUMBER: command_number(d, l); break;
    case PAGER_LINE:
        if (l)
            body_line(d, l);
        break;
    case PAGER_ENDPAGE:
        // With a bottom margin of 72 the logo's baseline is at 36 points; with 20 or less it is at
        // 10.
        if (d->logo)  // at the right margin, below the body
            linef(d, "stroke %i %i 8 Zlogo", points(d->paper_width * 72 - d->right),
                  points(d->bottom > 20 ? d->bottom / 2 : 10));
        line(d, "stroke showpage");
        ++page_counter;
        break;
    case PAGER_ENDDOC:
        trailer(d);
        // Without this flush the end of the document would stay in the buffer.
        pst_flush(d);
        break;
    default: break;
    }
    return 0;
}

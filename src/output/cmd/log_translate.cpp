// Conversion of qtx files (markup logs, help files) into plain text, TeX and
// HTML.  The input is rendered through a private output context, so the
// conversion sees exactly the lines the Results window would show: plain text
// goes through the context's text log; TeX and HTML are written by a line sink
// from the rendered records, run by run, with styles, line drawing and links.
#include <cstdio>
#include <cstring>
#include <string>

#include "log_translate.h"
#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/core/paths.h"
#include "zanto/core/pending_file.h"
#include "zanto/output/print.h"
#include "zanto/output_cmd/logs.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"

// Turns option flags into tables indexed by style class, so logtr_line needs only a lookup for
// each run. Highlighted text is bold whatever the flags say; results, input and links get emphasis
// only when their flag is set.
logtr_emphasis logtr_emphasis_for(unsigned flags)
{
    logtr_emphasis e;
    e.bold[QTX_HILITE] = true;
    if (flags & LOG_TR_YEBF)
        e.bold[QTX_RESULT] = true;
    if (flags & LOG_TR_WHBF)
        e.bold[QTX_INPUT] = true;
    if (flags & LOG_TR_LINKS)
        e.underline[QTX_LINK] = true;
    return e;
}

namespace {

// Appends one character of ordinary text so that TeX prints it instead of acting on it. Some
// characters become macros such as \lbr, which the document that includes the output has to
// define. Book mode bypasses this function.
void tex_escape(std::string& out, char c)
{
    switch (c) {
    case '#': out += "\\#"; break;
    case '%': out += "\\%"; break;
    case '&': out += "\\&"; break;
    case '\\': out += "\\\\"; break;
    case '^': out += "{\\caret}"; break;
    case '{': out += "{\\lbr}"; break;
    case '}': out += "{\\rbr}"; break;
    case '~': out += "{\\tytilde}"; break;
    default: out += c; break;
    }
}

// Escapes for element content only: quotes pass through unchanged.
void html_escape(std::string& out, char c)
{
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c; break;
    }
}

// A run of line-drawing characters.
void linedraw_run(std::string& out, const char* text, int from, int to, bool tex, bool book)
{
    // Each pass takes one stretch of equal bytes, so TeX can draw a rule with a single counted
    // macro. For example "-----+---" becomes \HLI{5}{\PLUS}\HLI{3} in TeX and stays "-----+---" in
    // HTML.
    int i = from;
    while (i < to) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int j = i + 1;
        while (j < to && static_cast<unsigned char>(text[j]) == c)
            ++j;
        const int count = j - i;
        if (!tex) {
            // HTML has only ASCII to draw with: codes 1 and 2 turn into dashes, 3 and 4 into bars,
            // and the corners 5 to 8 into plus signs.
            char h = 0;
            if (c == '-' || c == 1 || c == 2)
                h = '-';
            else if (c == '|' || c == 3 || c == 4)
                h = '|';
            else if (c == '+' || (c >= 5 && c <= 8))
                h = '+';
            if (h)
                out.append(static_cast<std::size_t>(count), h);
        } else {
            // In book mode the backquotes mark off a macro from the surrounding text, which is
            // copied as it stands; each macro therefore needs its own pair.
            auto put = [&](const std::string& form) {
                if (book)
                    out += '`';
                out += form;
                if (book)
                    out += '`';
            };
            const char* once = nullptr;
            switch (c) {
            case '|': once = "{\\VBAR}"; break;
            case '+': once = "{\\PLUS}"; break;
            case 1: once = "{\\TOPT}"; break;
            case 2: once = "{\\BOTT}"; break;
            case 3: once = "{\\LFTT}"; break;
            case 4: once = "{\\RGTT}"; break;
            case 5: once = "{\\BRC}"; break;
            case 6: once = "{\\BLC}"; break;
            case 7: once = "{\\TRC}"; break;
            case 8: once = "{\\TLC}"; break;
            default: break;
            }
            // Only the dash has a counted form, and a lone one uses \DASH instead of \HLI{1}.
            if (c == '-') {
                if (count == 1)
                    put("{\\DASH}");
                else
                    put("\\HLI{" + std::to_string(count) + "}");
            } else if (once) {
                // These macros take no count, so a stretch of three bars gives three \VBAR.
                for (int k = 0; k < count; ++k)
                    put(once);
            }
        }
        i = j;
    }
}

}  // namespace

// Appends one rendered line to out, newline included, without clearing what out already holds. The
// line is walked run by run: the style at col tells where the run ends, and everything written for
// that run is opened and closed before the next one starts, so no tag or group spans two runs.
void logtr_line(std::string& out, const qtx_line* line, int kind, unsigned flags, const logtr_emphasis& emph)
{
    const bool tex = kind == LOG_TR_TEX;
    const bool book = tex && (flags & LOG_TR_BOOK);
    const char* text = qtx_line_text(line);
    int n = qtx_line_textlen(line);
    // Text past column 255 is dropped; 255 is also the largest line size that the ll option
    // accepts.
    if (n > 255)
        n = 255;
    // An empty line has no runs to walk. It is written as a vertical gap, and the strings here
    // carry their own newline because the return skips the one at the end.
    if (n == 0) {
        if (!tex)
            out += "<p>\n";
        else if (book)
            out += "`{\\smallskip}`\n";
        else
            out += "{\\smallskip}\n";
        return;
    }
    const unsigned char* runs = qtx_line_runs(line);
    const unsigned char* links = qtx_line_links(line);
    int col = 0;
    while (col < n) {
        std::uint8_t st = 0;
        int end = qtx_styleat(runs, col, &st);
        // An end that does not move past col, or that lies beyond the text, is replaced by n. This
        // guarantees that the loop advances and that text is never read past n.
        if (end <= col || end > n)
            end = n;
        bool anchor = false;
        // Only the web form gets anchors. The link is looked up at the first column of the run and
        // then covers the whole run; link kinds other than help and search leave plain text.
        if (kind == LOG_TR_WEBHTML) {
            const unsigned char* entry = nullptr;
            if (qtx_linkat(links, col, &entry) >= 0 && entry) {
                int lk = 0;
                const char* target = qtx_linktext(entry, &lk);
                if (lk == QTX_LK_HELP) {
                    out += "<a href=\"/help.cgi?";
                    out += target ? target : "";
                    out += "\">";
                    anchor = true;
                } else if (lk == QTX_LK_SEARCH) {
                    out += "<a href=\"search.cgi?query=";
                    // Spaces in a search target are written as plus signs, as in a query string:
                    // "linear model" becomes "linear+model".
                    for (const char* p = target ? target : ""; *p; ++p)
                        out += *p == ' ' ? '+' : *p;
                    out += "\">";
                    anchor = true;
                }
            }
        }
        if (st & QTX_LINEDRAW) {
            linedraw_run(out, text, col, end, tex, book);
        } else {
            const int cls = st & QTX_CLASSMASK;
            const bool italic = (st & QTX_FONTMASK) == QTX_ITALIC;
            // Italic takes precedence, so at most one of italic and bold is set and the closing
            // code below can test them independently.
            const bool bold = !italic && ((st & QTX_FONTMASK) == QTX_BOLD || emph.bold[cls]);
            const bool under = (st & QTX_UNDERLINE) || emph.underline[cls];
            const char* bq = book ? "`" : "";
            // Each TeX form opens two groups, which the "}}" below closes. Bold "ab" gives
            // {\bftt{ab}}, and in book mode the same text with one backquote before and one after
            // it.
            if (italic)
                out += tex ? std::string(bq) + "{\\sltt{" : "<i>";
            else if (bold)
                out += tex ? std::string(bq) + "{\\bftt{" : "<b>";
            // Underline is opened after the font and closed before it, so the two nest properly,
            // as in <b><u>ab</u></b>.
            if (under)
                out += tex ? std::string(bq) + "{\\underbar{" : "<u>";
            for (int i = col; i < end; ++i) {
                // Book mode copies the text unescaped.
                if (book)
                    out += text[i];
                else if (tex)
                    tex_escape(out, text[i]);
                else
                    html_escape(out, text[i]);
            }
            if (tex) {
                if (under)
                    out += std::string("}}") + bq;
                if (italic || bold)
                    out += std::string("}}") + bq;
            } else {
                if (under)
                    out += "</u>";
                if (italic)
                    out += "</i>";
                if (bold)
                    out += "</b>";
            }
        }
        if (anchor)
            out += "</a>";
        col = end;
    }
    out += '\n';
}

namespace {

// The output file of a TeX or HTML conversion, written through a buffer.
struct tr_output {
    int fd = -1;
    int kind = 0;
    unsigned flags = 0;
    logtr_emphasis emph;
    std::string buf;
    bool failed = false;

    void put(const std::string& s)
    {
        buf += s;
        // Output goes out in pieces of at least 4096 bytes, except for the final drain.
        if (buf.size() >= 4096)
            drain();
    }
    void drain()
    {
        // A short write counts as a failure. Once failed is set it stays set and no more writes
        // are tried, so the file cannot gain later text after a gap.
        if (!buf.empty() && !failed && fio_write(fd, buf.data(), buf.size()) != static_cast<long>(buf.size()))
            failed = true;
        // The buffer is emptied even after a failure, so it does not grow while the rest of the
        // input is still being rendered.
        buf.clear();
    }
};

// The callback the private context calls with each finished line; user is the tr_output set up in
// log_translate.
int tr_sink(void* user, const qtx_line* line, int code)
{
    auto* o = static_cast<tr_output*>(user);
    if (code == QTX_SINK_LINE && line) {
        std::string s;
        logtr_line(s, line, o->kind, o->flags, o->emph);
        o->put(s);
    } else if (code == QTX_SINK_MORE) {
        // A request to pause is answered with a space; every other code gets 0.
        return ' ';
    }
    return 0;
}

// True when the last component of the name has an extension (a "." that is
// not its first character).
bool has_ext(const char* name)
{
    // Looking only at the last component keeps a dot in a directory name from counting:
    // "sub.d/run" has no extension.
    const char* base = path_base(name);
    const char* dot = std::strrchr(base, '.');
    return dot && dot != base;
}

}  // namespace

// Returns 0 once the output is complete, otherwise a return code, with 1 for a break. A null
// output asks for a name derived from input.
int log_translate(int kind, const char* input, const char* output, unsigned flags, int linesize)
{
    char in[PATH_BUFSIZE];
    char out[PATH_BUFSIZE];
    lex_copyn(in, input, sizeof in);
    if (output) {
        lex_copyn(out, output, sizeof out);
    } else {
        // The output takes the input's name; the input may then carry no
        // extension of its own.
        char ext[10];
        path_ext(ext, in, 9);
        if (ext[0]) {
            out_classguard keep;
            out_class = OUT_ERROR;
            out_text("must specify file to be written if source has .suffix\n");
            return 198;
        }
        // The copy is taken before ".qtx" is added to the input name. Thus "run" is read from
        // run.qtx and written to run.log, or to run.html for the two HTML kinds.
        lex_copyn(out, in, sizeof out);
    }
    const char* outext = kind == LOG_TR_HTML || kind == LOG_TR_WEBHTML ? ".html" : ".log";
    // The 4 is the length of ".qtx", and the strict comparison leaves room for the terminating
    // null. A name too long to extend is used as it is.
    if (!has_ext(in) && std::strlen(in) + 4 < sizeof in)
        std::strcat(in, ".qtx");
    if (!has_ext(out) && std::strlen(out) + std::strlen(outext) < sizeof out)
        std::strcat(out, outext);

    // The input is opened first, so a missing input neither creates nor replaces an output file.
    // Failures come back as negative return codes.
    const int infd = fio_open(in, FIO_TEXT);
    if (infd < 0)
        return -infd;
    struct closer {
        int fd;
        ~closer() { fio_close(fd); }
    } close_input{infd};
    // The output is closed on every way out and erased unless it was written
    // whole, an allocation that fails half way included (a device or FIFO
    // written through is never erased).
    fio_inplacefile written;
    const int outfd = written.open(out, FIO_WRITE | FIO_TEXT | ((flags & LOG_TR_REPLACE) ? FIO_REPLACE : 0));
    if (outfd < 0)
        return -outfd;
    // Drops the partial output and passes rc through, so an error exit can be one statement.
    auto fail = [&](int rc) {
        written.discard();
        return rc;
    };

    qtx_context* ctx = qtx_create();
    if (!ctx)
        return fail(9813);
    qtx_setlinesize(ctx, linesize);
    tr_output o;
    o.fd = outfd;
    o.kind = kind;
    o.flags = flags;
    const bool html = kind == LOG_TR_HTML || kind == LOG_TR_WEBHTML;
    // Plain text needs no sink: the context writes its text log straight to the output descriptor,
    // and o stays unused.
    if (kind == LOG_TR_TEXT) {
        if (qtx_textlog(ctx, outfd, 1)) {
            qtx_close(ctx);
            return fail(9814);
        }
    } else {
        // The current sizes are read first so that only the line size and option change.
        qtx_size sz{};
        qtx_getsize(ctx, &sz);
        sz.linesize = linesize;
        sz.option = 1;  // titles and minimum abbreviations underlined
        qtx_setsize(ctx, &sz);
        o.emph = logtr_emphasis_for(flags);
        // The context keeps a pointer to o, so o must be filled in by now and must outlive the
        // context; every path below closes the context before returning.
        qtx_setcallback(ctx, tr_sink, &o);
        if (html)
            o.put("<pre>\n");
    }

    // A failed log write is reported by the engine in general terms; here it
    // is a write error on the output file.
    qtx_logfailed();
    // Carries the line-end state from one chunk to the next, since a 512-byte read can stop
    // anywhere in a line.
    int lineend = 0;
    qtx_writetext_begin(&lineend);
    char buf[512];
    bool broke = false, readfail = false;
    for (;;) {
        // Checked before each read, so a break takes effect within one chunk.
        if (break_rc) {
            broke = true;
            break;
        }
        const long got = fio_read(infd, buf, sizeof buf);
        if (got < 0) {
            readfail = true;
            break;
        }
        if (got == 0)
            break;
        qtx_writetext(&lineend, ctx, buf, static_cast<int>(got));
    }
    if (broke) {
        // What the context still holds is not wanted.
        qtx_setcallback(ctx, nullptr, nullptr);
        qtx_textlog(ctx, outfd, 3);
        qtx_close(ctx);
        return fail(1);
    }
    // Closing comes before the closing tag, the last drain and the failure tests, because lines
    // still held in the context may only reach the output now.
    qtx_close(ctx);
    if (html)
        o.put("</pre>");
    o.drain();
    // The two routes report separately: o.failed covers the TeX and HTML buffer, qtx_logfailed the
    // text log.
    const bool writefail = o.failed || (kind == LOG_TR_TEXT && qtx_logfailed());
    if (readfail) {
        // Called only to discard the output; the return code comes from err_file. A read error is
        // reported ahead of a write error.
        fail(0);
        return err_file(692, in);
    }
    if (writefail) {
        fail(0);
        out_state.logfail_pending = 0;  // reported here, as the output file's write error
        return err_file(693, out);
    }
    // Closing can itself fail, so the file is kept and announced only after it succeeds.
    if (!written.close()) {
        written.discard();
        return err_file(693, out);
    }
    written.keep();
    out_classguard keep;
    out_class = OUT_TEXT;
    out_text("(file ");
    out_text(out);
    out_text(" written)\n");
    return 0;
}

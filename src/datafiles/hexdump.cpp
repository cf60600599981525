// hexdump: a hexadecimal and character dump of a file, or with `analyze` a
// report that classifies it (line ends, line lengths, character classes,
// ASCII, extended ASCII or binary) and saves its counts in r().
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "text_private.h"

namespace {


// Largest value from() and to() accept, and the default of to. Without to(), the read loops
// therefore end after the byte at offset 2147483646, even if the source goes on.
constexpr std::int64_t HEX_MAXPOS = 2147483647;
constexpr std::size_t HEX_BUFSIZE = 1024;

// The bytes examined: a file read through a 1,024-byte buffer, or the
// payload of a named object.
struct hex_source {
    // Stays -1 for a named object. The struct has no destructor, so whoever opens the file must
    // close it.
    int fd = -1;
    // Non-null selects the memory source and fd is then never read. The bytes belong to the named
    // object and are only borrowed.
    const unsigned char* mem = nullptr;
    std::size_t memlen = 0, mempos = 0;
    unsigned char buf[HEX_BUFSIZE];
    // buf[pos] to buf[fill - 1] are the bytes loaded but not yet handed out. Both start at 0, so
    // the first call of next() loads the buffer.
    std::size_t fill = 0, pos = 0;
    bool failed = false;

    // Next byte, -1 at the end (or after a read error, with failed set).
    int next()
    {
        if (mem != nullptr)
            return mempos < memlen ? mem[mempos++] : -1;
        if (pos == fill) {
            const long n = fio_read(fd, buf, sizeof buf);
            if (n < 0)
                failed = true;
            if (n <= 0)
                return -1;
            // A short read is not taken for the end. Only the bytes that arrived become valid, and
            // the end shows when a later read returns 0.
            fill = std::size_t(n);
            pos = 0;
        }
        // buf holds unsigned char, so byte 255 comes back as 255 and cannot be confused with the
        // -1 of the end.
        return buf[pos++];
    }
};

// The name of a byte value in the "Observed were" list and the tabulation.
std::string char_name(int c, bool extended)
{
    // These names must be settled before the range tests below: 9, 10 and 13 also lie in 1 to 26
    // and would otherwise come out as ^I, ^J and ^M.
    switch (c) {
    case 0: return "\\0";
    case 9: return "\\t";
    case 10: return "\\n";
    case 13: return "\\r";
    case 27: return "Esc";
    case 32: return "blank";
    case 127: return "DEL";
    default: break;
    }
    // Adding 64 moves 1 to 26 onto the letters A to Z, so byte 3 becomes ^C.
    if (c >= 1 && c <= 26)
        return std::string("^") + char(c + 64);
    // The same letters 128 higher: byte 131 less 64 is 67, which gives E^C.
    if (c >= 129 && c <= 154)
        return std::string("E^") + char(c - 64);
    if ((c >= 33 && c <= 126) || (extended && c >= 161 && c <= 254))
        return std::string(1, char(c));
    // What is left is shown as a decimal number: 28 to 31, 128, 155 to 160, 255, and also 161 to
    // 254 when extended is off.
    return std::to_string(c);
}

// ---- Dump -------------------------------------------------------------------

struct dumper {
    bool extended = true;
    bool printed_any = false;
    // True once the "* " line stands for the current run of equal lines, so that a long run prints
    // it once.
    bool repeating = false;
    std::string previous;  // hexadecimal part and characters of the last complete line

    // Column 1 to 16 offset, then the hexadecimal and character parts of 16
    // bytes (fewer at the end: the missing ones blank).
    void build(const unsigned char* b, int n, std::string& hex, std::string& chars) const
    {
        // The results have a fixed width whatever n is: 40 hexadecimal characters (16 pairs of
        // digits and 8 blanks) and 16 characters. This keeps a short last line aligned with the
        // others.
        hex.clear();
        chars.clear();
        char two[3];
        for (int k = 0; k < 16; ++k) {
            if (k < n) {
                std::snprintf(two, sizeof two, "%02x", b[k]);
                hex += two;
                const int c = b[k];
                // Bytes outside these ranges print as a dot, so that a line end or other control
                // byte in the data cannot disturb the layout.
                const bool shown = (c >= 32 && c <= 126) || (extended && c >= 161 && c <= 254);
                chars += shown ? char(c) : '.';
            } else {
                hex += "  ";
                chars += ' ';
            }
            // A blank follows each second byte, which groups the digits in fours, as in "4865
            // 6c6c".
            if (k % 2 == 1)
                hex += ' ';
        }
    }

    int print_line(std::int64_t offset, const std::string& hex, const std::string& chars)
    {
        char off[24];
        // 16 digits and a blank make 17 columns, the width that heading() and the filler lines
        // leave before the first vertical bar.
        std::snprintf(off, sizeof off, "%16llx ", static_cast<unsigned long long>(offset));
        out_textin(OUT_TEXT, off);
        out_qtx("{c |}");
        out_text(" ");
        out_textin(OUT_RESULT, hex);
        out_markupin(OUT_TEXT, "{c |}");
        out_text(" ");
        out_text(chars);
        return out_nl();
    }

    int heading()
    {
        // The widths must agree with print_line(): 17 columns for the address, then 41 for the
        // hexadecimal part, which is one blank and the 40 characters from build().
        const std::string b17(17, ' ');
        out_markupin(OUT_TEXT, b17 + "{c |}" + std::string(41, ' ') + "{c |}    character\n");
        out_qtx(b17 + "{c |}" + std::string(11, ' ') + "hex representation" + std::string(12, ' ') +
                "{c |}  representation\n");
        out_qtx(std::string(9, ' ') + "address {c |}  0 1  2 3  4 5  6 7  8 9  a b  c d  e f {c |} 0123456789abcdef\n");
        return out_qtx("{hline 17}{c +}{hline 41}{c +}{hline 17}\n");
    }

    // A complete line of 16 bytes at offset.
    int complete(std::int64_t offset, const unsigned char* b)
    {
        std::string hex, chars;
        build(b, 16, hex, chars);
        const std::string key = hex + chars;
        // The first line of a run of equal lines is printed in full, the second becomes the "* "
        // line, and later ones print nothing. The next differing line shows its own offset, which
        // tells how long the run was.
        if (printed_any && key == previous) {
            previous = key;
            if (repeating)
                return break_rc;
            repeating = true;
            return out_markupin(OUT_TEXT, std::string(15, ' ') + "* {c |}" + std::string(41, ' ') + "{c |}\n");
        }
        // Offsets here are multiples of 16, so this holds at multiples of 64: 0x40 and 0x80 pass,
        // while 0x50 leaves 0x10. An empty row thus sets off blocks of four lines, but not before
        // the first line printed.
        if (printed_any && (offset & 0x30) == 0) {
            out_markupin(OUT_TEXT, std::string(17, ' ') + "{c |}" + std::string(41, ' ') + "{c |}\n");
        }
        previous = key;
        printed_any = true;
        // A new run of equal lines may print its own "* " line again.
        repeating = false;
        return print_line(offset, hex, chars);
    }

    int run(hex_source& src, std::int64_t start, std::int64_t to)
    {
        out_classguard keep;
        if (int rc = heading())
            return rc;
        unsigned char line[16];
        int n = 0;
        std::int64_t lineoff = start;
        // to is exclusive as a zero-based offset. With start 0 and to 20 the loop takes bytes 0 to
        // 19: one complete line and a rest of 4.
        for (std::int64_t off = start; off < to; ++off) {
            const int c = src.next();
            if (c < 0)
                break;
            if (int rc = brk_poll())
                return rc;
            line[n++] = static_cast<unsigned char>(c);
            if (n == 16) {
                if (int rc = complete(lineoff, line))
                    return rc;
                n = 0;
                lineoff += 16;
            }
        }
        // next() returns -1 for the end and for a failed read alike, so the two are told apart
        // here. After a failure the bytes gathered for an incomplete line are not printed.
        if (src.failed)
            return err_file(692, fname_buf);
        // The last 1 to 15 bytes go straight to print_line() without the comparison with the
        // previous line, so the end of the data is always visible.
        if (n > 0) {
            std::string hex, chars;
            build(line, n, hex, chars);
            return print_line(lineoff, hex, chars);
        }
        return break_rc;
    }
};

// ---- Analysis ---------------------------------------------------------------

struct analysis {
    std::array<double, 256> count{};
    // Carriage returns directly followed by a newline. Such a pair also adds one to count[13] and
    // one to count[10], which is why the reports subtract pairs from both.
    double pairs = 0;
    double total = 0;
    // line statistics
    double lmin = DS_MISSING, lmax = DS_MISSING;
    // Entries stay missing when there are fewer than five lines.
    double first[5] = {DS_MISSING, DS_MISSING, DS_MISSING, DS_MISSING, DS_MISSING};
    int nlines_recorded = 0;
    // True when the last byte read ends a line, be it a newline or a carriage return.
    bool eoleof = false;

    void record(double len)
    {
        if (nlines_recorded < 5)
            first[nlines_recorded] = len;
        ++nlines_recorded;
        // A missing value marks that no line has been recorded yet, so the first length sets both
        // the minimum and the maximum.
        if (lmin >= DS_MISSING || len < lmin)
            lmin = len;
        if (lmax >= DS_MISSING || len > lmax)
            lmax = len;
    }

    int run(hex_source& src, std::int64_t start, std::int64_t to)
    {
        // cur is the length of the line so far, without its newline but with its carriage return:
        // "ab\n" records 2 and "ab\r\n" records 3.
        double cur = 0;
        bool prev_cr = false;
        int last = -1;
        for (std::int64_t off = start; off < to; ++off) {
            const int c = src.next();
            if (c < 0)
                break;
            if (int rc = brk_poll())
                return rc;
            count[std::size_t(c)] += 1;
            total += 1;
            // A carriage return can be judged only by the byte after it, so its line is still open
            // here. A newline completes a pair and one line; another byte shows that the return
            // stood alone.
            if (prev_cr) {
                if (c == '\n') {
                    pairs += 1;
                    record(cur);
                    cur = 0;
                    prev_cr = false;
                } else {
                    // A carriage return alone ends its line, counted in it.
                    record(cur);
                    // The byte at hand already belongs to the next line, hence 1 and not 0. If it
                    // is a carriage return too, it waits in its turn: "\r\r" makes two lines of
                    // length 1.
                    cur = 1;
                    prev_cr = c == '\r';
                }
            } else if (c == '\n') {
                record(cur);
                cur = 0;
            } else {
                cur += 1;
                prev_cr = c == '\r';
            }
            last = c;
        }
        if (src.failed)
            return err_file(692, fname_buf);
        // A carriage return as the very last byte has no successor to settle it, so its line is
        // recorded here and counts as ended.
        if (prev_cr) {
            record(cur);
            eoleof = true;
        } else if (cur > 0) {
            record(cur);
            eoleof = false;
        } else {
            // Nothing is pending: either the last byte was a newline, or no byte was read and last
            // is still -1, which gives false.
            eoleof = last == '\n';
        }
        return 0;
    }

    double sum(int lo, int hi) const
    {
        // Both bounds are included.
        double s = 0;
        for (int c = lo; c <= hi; ++c)
            s += count[std::size_t(c)];
        return s;
    }

    const char* format() const
    {
        // The tests go from the strictest to the mildest, and the first match decides. An empty
        // source counts as BINARY too.
        if (total == 0 || count[0] > 0 || count[127] > 0 || count[255] > 0)
            return "BINARY";
        // Tab, newline, form feed and carriage return are accepted in text. One other control
        // byte, such as 27, is enough for BINARY.
        for (int c = 1; c <= 31; ++c)
            if (c != 9 && c != 10 && c != 12 && c != 13 && count[std::size_t(c)] > 0)
                return "BINARY";
        if (sum(128, 159) > 0)
            return "BINARY";
        if (sum(160, 254) > 0)
            return "EXTENDED ASCII";
        return "ASCII";
    }
};

// One line of the report: left text at its column, left number at 28, right
// text at its column, right number at 66 (or a word right-aligned to 80).
struct report_line {
    std::string text;
    void at(std::size_t col, const std::string& s)
    {
        if (text.size() < col - 1)
            text.append(col - 1 - text.size(), ' ');
        text += s;
    }
};

std::string num15(double v)
{
    nfmt_format("%15.0gc", v);
    // Copied out of the shared buffer, so that several numbers can be formatted for one line of
    // the report.
    std::string s = out_buf;
    // Padding to 15 columns right-aligns the numbers: from column 28 they end at 42, from column
    // 66 at 80.
    if (s.size() < 15)
        s.insert(0, 15 - s.size(), ' ');
    return s;
}

// Prints a report line: text parts in the text class, numbers in the result
// class.  Each piece is (column, text, is_number).
struct piece {
    // The column counts from 1. Pieces must be listed from left to right, since print_pieces()
    // only moves forward; a piece whose column is already passed follows the text before it
    // without a gap.
    std::size_t col;
    std::string text;
    bool number;
};
int print_pieces(const std::vector<piece>& pieces)
{
    std::size_t col = 1;
    for (const piece& p : pieces) {
        if (p.col > col) {
            out_spacesin(OUT_TEXT, int(p.col - col));
            col = p.col;
        }
        out_textin(p.number ? OUT_RESULT : OUT_TEXT, p.text);
        col += p.text.size();
    }
    return out_nl();
}

int print_report(const analysis& a, bool extended, bool tabulate)
{
    out_classguard keep;
    const double mac = a.count[13] - a.pairs, unix_ = a.count[10] - a.pairs;
    // Each line end counts once, a pair being one, and an unterminated last line adds one. For
    // "a\r\nb\nc" that is 2 + 1 - 1 + 1 = 3.
    const double lnum = a.count[10] + a.count[13] - a.pairs + ((a.total > 0 && !a.eoleof) ? 1 : 0);
    // Binary 0 is left out because it has its own row; tab and the two line-end characters are
    // counted elsewhere.
    const double ctlexcl = a.sum(1, 31) - a.count[9] - a.count[10] - a.count[13];
    // Printable characters that are neither letters nor digits. The blank lies below 33 and is not
    // among them, but the comma is, although it also has a row of its own.
    const double special = a.sum(33, 126) - a.sum(65, 90) - a.sum(97, 122) - a.sum(48, 57);
    const std::string fmt = a.format();
    auto right80 = [](std::size_t startcol, const std::string& label, const std::string& word) {
        // Pads so that word ends in column 80. For "EOL at EOF?" at column 45, used is 55 and
        // "yes" gets 22 blanks: 55 + 22 + 3 = 80. One blank remains when there is no room.
        const std::size_t used = startcol - 1 + label.size();
        const std::size_t pad = used + word.size() < 80 ? 80 - used - word.size() : 1;
        return std::string(pad, ' ') + word;
    };
    using P = std::vector<piece>;
    out_nlin(OUT_TEXT);
    const std::size_t LH = 3, LR = 5, LN = 28, RH = 45, RR = 47, RN = 66;
    print_pieces(P{{LH, "Line-end characters", false}, {RH, "Line length (tab=1)", false}});
    print_pieces(P{{LR, "\\r\\n         (DOS)", false},
                   {LN, num15(a.pairs), true},
                   {RR, "minimum", false},
                   {RN, num15(a.lmin), true}});
    print_pieces(P{
        {LR, "\\r by itself (Mac)", false}, {LN, num15(mac), true}, {RR, "maximum", false}, {RN, num15(a.lmax), true}});
    print_pieces(P{{LR, "\\n by itself (Unix)", false}, {LN, num15(unix_), true}});
    print_pieces(P{{LH, "Space/separator characters", false}, {RH, "Number of lines", false}, {RN, num15(lnum), true}});
    const std::string eol = a.eoleof ? "yes" : "no";
    print_pieces(P{{LR, "[blank]", false},
                   {LN, num15(a.count[32]), true},
                   {RH, "EOL at EOF?", false},
                   {RH + 11, right80(RH, "EOL at EOF?", eol), true}});
    print_pieces(P{{LR, "[tab]", false}, {LN, num15(a.count[9]), true}});
    print_pieces(P{{LR, "[comma] (,)", false}, {LN, num15(a.count[44]), true}, {RH, "Length of first 5 lines", false}});
    const char* lines[5] = {"Line 1", "Line 2", "Line 3", "Line 4", "Line 5"};
    print_pieces(P{{LH, "Control characters", false}, {RR, lines[0], false}, {RN, num15(a.first[0]), true}});
    print_pieces(P{
        {LR, "binary 0", false}, {LN, num15(a.count[0]), true}, {RR, lines[1], false}, {RN, num15(a.first[1]), true}});
    print_pieces(P{{LR, "CTL excl. \\r, \\n, \\t", false},
                   {LN, num15(ctlexcl), true},
                   {RR, lines[2], false},
                   {RN, num15(a.first[2]), true}});
    print_pieces(
        P{{LR, "DEL", false}, {LN, num15(a.count[127]), true}, {RR, lines[3], false}, {RN, num15(a.first[3]), true}});
    print_pieces(P{{LR, "Extended (128-159,255)", false},
                   {LN, num15(a.sum(128, 159) + a.count[255]), true},
                   {RR, lines[4], false},
                   {RN, num15(a.first[4]), true}});
    print_pieces(P{{LH, "ASCII printable", false}});
    print_pieces(P{{LR, "A-Z", false}, {LN, num15(a.sum(65, 90)), true}});
    // The trailing blanks are part of the label: its 17 characters must match the RH + 17 of the
    // next piece.
    print_pieces(P{{LR, "a-z", false},
                   {LN, num15(a.sum(97, 122)), true},
                   {RH, "File format      ", false},
                   {RH + 17, right80(RH, "File format      ", fmt), true}});
    print_pieces(P{{LR, "0-9", false}, {LN, num15(a.sum(48, 57)), true}});
    print_pieces(P{{LR, "Special (!@#$ etc.)", false}, {LN, num15(special), true}});
    print_pieces(P{{LR, "Extended (160-254)", false}, {LN, num15(a.sum(160, 254)), true}});
    // 27 blanks put the 15-column rule exactly under the numbers that start at column 28.
    out_spacesin(OUT_TEXT, int(LN - 1));
    out_qtx("{hline 15}\n");
    print_pieces(P{{LR, "Total", false}, {LN, num15(a.total), true}});

    // The byte values that occur.
    out_nlin(OUT_TEXT);
    out_text("  Observed were:");
    // Columns already used on the line; the heading just printed takes 16.
    std::size_t col = 16;
    for (int c = 0; c < 256; ++c) {
        if (a.count[std::size_t(c)] == 0)
            continue;
        const std::string name = char_name(c, extended);
        // Wraps before a name that would pass column 78, so a name is never split over two lines.
        if (col + 1 + name.size() > 78) {
            out_nl();
            out_spaces(4);
            col = 4;
        }
        out_text(" " + name);
        col += 1 + name.size();
    }
    if (int rc = out_nl())
        return rc;

    if (tabulate) {
        out_nl();
        out_text("  Tabulation (character not listed if unobserved):\n");
        out_text("     Dec Hex  Char        Frequency\n");
        out_qtx("     {hline 30}\n");
        for (int c = 0; c < 256; ++c) {
            if (a.count[std::size_t(c)] == 0)
                continue;
            char head[48];
            // The head is 20 columns wide, since the longest name, "blank", fills its 5. With the
            // 15 of num15() the row ends in column 35, as does the rule of 30 after 5 blanks.
            std::snprintf(head, sizeof head, "     %03d  %02x  %-5s ", c, c, char_name(c, extended).c_str());
            out_textin(OUT_TEXT, head);
            out_textin(OUT_RESULT, num15(a.count[std::size_t(c)]));
            if (int rc = out_nl())
                return rc;
        }
        out_markupin(OUT_TEXT, "     {hline 30}\n");
        out_text("     Total" + std::string(10, ' '));
        out_textin(OUT_RESULT, num15(a.total));
        out_nl();
    }
    // A Break during the report makes this nonzero, and cmd_hexdump() then skips save_results().
    return break_rc;
}

void save_results(const analysis& a, bool all_counts)
{
    // Wider than the control row of the report: it also takes in binary 0, DEL, 128 to 159 and
    // 255. With it, DOS counted twice, Mac, Unix, blank, tab, uc, lc, digit, special and extended
    // add up to filesize; comma is already within special.
    const double ctl = a.count[0] + (a.sum(1, 31) - a.count[9] - a.count[10] - a.count[13]) + a.count[127] +
                       a.sum(128, 159) + a.count[255];
    res_r_scalar("DOS", a.pairs);
    res_r_scalar("Mac", a.count[13] - a.pairs);
    res_r_scalar("Unix", a.count[10] - a.pairs);
    res_r_scalar("blank", a.count[32]);
    res_r_scalar("tab", a.count[9]);
    res_r_scalar("comma", a.count[44]);
    res_r_scalar("ctl", ctl);
    res_r_scalar("uc", a.sum(65, 90));
    res_r_scalar("lc", a.sum(97, 122));
    res_r_scalar("digit", a.sum(48, 57));
    res_r_scalar("special", a.sum(33, 126) - a.sum(65, 90) - a.sum(97, 122) - a.sum(48, 57));
    res_r_scalar("extended", a.sum(160, 254));
    res_r_scalar("filesize", a.total);
    res_r_scalar("lmin", a.lmin);
    res_r_scalar("lmax", a.lmax);
    res_r_scalar("lnum", a.count[10] + a.count[13] - a.pairs + ((a.total > 0 && !a.eoleof) ? 1 : 0));
    res_r_scalar("eoleof", a.eoleof ? 1 : 0);
    const char* ln[5] = {"l1", "l2", "l3", "l4", "l5"};
    for (int k = 0; k < 5; ++k)
        res_r_scalar(ln[k], a.first[k]);
    res_r_macro("format", a.format());
    // With the results option, c0 to c255 are saved as well, zero counts included.
    if (all_counts) {
        for (int c = 0; c < 256; ++c) {
            const std::string name = "c" + std::to_string(c);
            res_r_scalar(name.c_str(), a.count[std::size_t(c)]);
        }
    }
}

// from(#) or to(#): an integer from 0 to 2,147,483,647.  0 (absent leaves
// value alone) or 198 after the message.
int position_option(const char* name, std::int64_t& value)
{
    char arg[64];
    // An absent option keeps the default that the caller put in value.
    if (!prs_opt_find(true, int(std::strlen(name)), name))
        return 0;
    std::string text;  // the tokens up to ")"

    for (;;) {
        const char* t = tok_next(tok_delims_nominus);
        if (t[0] == '\0' || std::strcmp(t, ")") == 0)
            break;
        text += t;
    }
    lex_copyn(arg, text.c_str(), sizeof arg);
    double v = 0;
    // Text that is not a number, a fraction, a negative value and one above the limit share one
    // message. The conversion below is exact because only whole numbers in range get past this
    // test.
    if (lex_atod(arg, &v, false) != 0 || v != std::floor(v) || v < 0 || v > double(HEX_MAXPOS))
        return out_errline(std::string(name) + " must be between 0 and 2147483647\n", 198);
    value = std::int64_t(v);
    return 0;
}

}  // namespace

int cmd_hexdump(int)
{
    tok_stateguard guard;
    res_rclass_begin();
    const std::string line = txt_detail::using_in_front(tok_rest());
    tok_begin(line.c_str());
    if (int rc = prs_standard_plain(prs_required, prs_optional))
        return rc;
    const bool tabulate = prs_opt_find(false, 3, "tabulate") != 0;
    const bool results = prs_opt_find(false, 3, "results") != 0;
    // tabulate and results both need the counts, so either one implies analyze.
    const bool analyze = prs_opt_find(false, 1, "analyze") != 0 || tabulate || results;
    const bool extended = prs_opt_onoff("extended", 1, 1) != 0;
    (void)prs_opt_find(false, 6, "ebcdic");
    std::int64_t from = 0, to = HEX_MAXPOS;
    if (int rc = position_option("from", from))
        return rc;
    if (int rc = position_option("to", to))
        return rc;
    // -1 means the option was not given and using names a file; from 0 up it is the type of a
    // named object.
    const int dmm = prs_opt_int("dmm", 3, -1);
    if (int rc = prs_opt_check())
        return rc;

    // from() counts bytes from 1 and is rounded down to the start of its 16-byte line: from(40)
    // gives (39 / 16) * 16 = 32. The dump relies on this for its line offsets. to() needs no
    // shift, as the number of the last byte counted from 1 is also the exclusive bound counted
    // from 0.
    const std::int64_t start = from > 0 ? ((from - 1) / 16) * 16 : 0;
    if (to < start)
        return out_errline("from() must be <= to()\n", 198);

    hex_source src;
    if (dmm >= 0) {
        const std::string name = prs_cmd.using_name;
        if (dmm >= nobj_ntypes)
            return err_notfound(name.c_str());
        const void* p = nobj_find(name.c_str(), dmm, nullptr);
        if (p == nullptr)
            return err_notfound(name.c_str());
        char head[80];
        std::snprintf(head, sizeof head, "(user = %d; length=%d)", nobj_len(p), nobj_used(p));
        txt_detail::note(head);
        src.mem = static_cast<const unsigned char*>(p);
        // Only the used bytes are examined, not the length reported beside them in the note.
        src.memlen = std::size_t(nobj_used(p));
        // A start beyond the payload is cut to its end, so nothing is read: with 40 bytes and
        // start 48, mempos becomes 40.
        src.mempos = std::size_t(std::min<std::int64_t>(start, std::int64_t(src.memlen)));
    } else {
        // The name must stay in this shared buffer while the file is read, because the run()
        // methods use it in their error message.
        std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
        fname_absolute(fname_buf);
        const int fd = fio_open(fname_buf, 0);
        // fio_open() gives a negated return code on failure.
        if (fd < 0)
            return -fd;
        src.fd = fd;
        // The loops count offsets from start, so the file must be positioned there first. Without
        // an offset no seek is made, which lets input that cannot seek be read from its beginning.
        if (start > 0 && plat_seek(fd, start, 0) < 0) {
            fio_close(fd);
            return err_file(692, fname_buf);
        }
    }

    int rc = 0;
    if (analyze) {
        analysis a;
        rc = a.run(src, start, to);
        if (rc == 0)
            rc = print_report(a, extended, tabulate);
        // Counts are saved only after a complete read and a report that ended without Break, so
        // r() never holds those of a partial run.
        if (rc == 0)
            save_results(a, results);
    } else {
        dumper d;
        d.extended = extended;
        rc = d.run(src, start, to);
    }
    // Both branches leave their code in rc instead of returning, so that the file is closed on
    // success, error and Break alike.
    if (src.fd >= 0)
        fio_close(src.fd);
    if (rc != 0)
        res_rclass_begin();
    return rc;
}

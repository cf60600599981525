// Directives that lay out a line: columns, tabs, alignment in fields,
// centring, repetition, rules, titles, dialog tabs, page breaks and markers.
#include <cstdio>
#include <cstring>

#include "qtx_impl.h"

namespace {

// Adds n line-drawing characters c in the current style.
void add_drawn(qtx_context* ctx, char c, int n)
{
    if (n <= 0)
        return;
    char buf[256];
    // The width is cut to what the buffer holds, so a longer request draws 255 characters and
    // reports nothing.
    if (n > 255)
        n = 255;
    std::memset(buf, c, n);
    std::uint8_t saved = ctx->style;
    ctx->style |= QTX_LINEDRAW;
    qtx_addline(ctx, buf, buf + n);
    ctx->style = saved;
}

// Reads "colon and text": true with the text span set.
bool colon_text(qtx_dir& d, const char** text, int* len)
{
    // The span points into the directive's own text and is not copied, so it lasts as long as that
    // text does. A missing colon leaves text and len unset.
    const char* tok = qtx_argtoken(d, ':');
    if (std::strcmp(tok, ":") != 0)
        return false;
    *text = d.cur;
    *len = qtx_dirrest(d);
    return true;
}

// A number (0..max), a colon and the text.
bool num_colon_text(qtx_dir& d, int max, int* n, const char** text, int* len)
{
    const char* tok = qtx_argtoken(d, ':');
    if (!*tok || std::strcmp(tok, ":") == 0)
        return false;
    // A number over max is refused rather than cut down to it.
    if (!qtx_parseuint(tok, n) || *n > max)
        return false;
    return colon_text(d, text, len);
}

// Blanks to the right edge: moves to a new line first when the text does not
// fit after the current column; returns the blanks left of the text, or -1
// when the text is wider than the line.
int room_for(qtx_context* ctx, int w)
{
    int L = ctx->linesize;
    // One blank at least must remain, so a text that would end exactly at the edge goes to the
    // next line when something stands before it: with linesize 80, column 10 and w 70, the
    // difference is 0 and a newline is rendered. On an empty line the exact fit stays and gives 0.
    if (L - ctx->textlen - w >= 1)
        return L - ctx->textlen - w;
    if (ctx->textlen != 0)
        qtx_rendertext(ctx, "\n", 1);
    int p = L - ctx->textlen - w;
    return p < 0 ? -1 : p;
}

// Moves right to a column, padding with blanks or with copies of a text. Returns 1 when the mode
// or the arguments do not suit, otherwise 0; a line already past the column is left alone.
int dir_col(qtx_context* ctx, qtx_dir& d)
{
    if (ctx->mode != QTX_MODE_LINE)
        return 1;
    const char* tok = qtx_argtoken(d, ':');
    if (!*tok || std::strcmp(tok, ":") == 0)
        return 1;
    int t;
    if (tok[0] == '-') {
        int v;
        if (!qtx_parseuint(tok + 1, &v))
            return 1;
        t = 0;
    } else {
        int n;
        if (!qtx_parseuint(tok, &n) || n > 255)
            return 1;
        // Columns are counted from 1 in the directive and from 0 in textlen, so 20 gives t = 19; 0
        // and 1 both mean the start of the line.
        t = n > 0 ? n - 1 : 0;
    }
    const char* next = qtx_argtoken(d, ':');
    if (!*next) {
        if (ctx->textlen < t)
            qtx_addblanks(ctx, t - ctx->textlen);
        return 0;
    }
    if (std::strcmp(next, ":") != 0)
        return 1;
    int len = qtx_dirrest(d);
    if (len == 0)
        return 1;
    const char* text = d.cur;
    // Whole copies are rendered, so the column can be overshot: a text 3 wide aimed at t = 10 from
    // column 0 stops at 12.
    while (ctx->textlen < t) {
        int before = ctx->textlen;
        qtx_rendertext(ctx, text, len);
        if (ctx->textlen <= before)
            break;  // the text did not move the column
    }
    return 0;
}

// Centres a text in the rest of the line or, when a width is given, in a field that wide.
// right_odd decides which side gets the odd blank: 5 spare blanks are split 2 and 3, or 3 and 2
// when it is set.
int dir_center(qtx_context* ctx, qtx_dir& d, bool right_odd)
{
    // The first token is read from a copy, because num_colon_text has to start again from the
    // untouched d when that token is not the colon.
    qtx_dir probe = d;
    const char* tok = qtx_argtoken(probe, ':');
    const char* text;
    int len;
    int n = -1;
    if (std::strcmp(tok, ":") == 0) {
        d = probe;
        text = d.cur;
        len = qtx_dirrest(d);
    } else if (!num_colon_text(d, 255, &n, &text, &len)) {
        return 1;
    }
    if (ctx->mode != QTX_MODE_LINE) {
        qtx_rendertext(ctx, text, len);
        return 0;
    }
    int w = qtx_measure(text, len);
    if (n < 0) {
        // Both 0 and -1 from room_for mean no padding; a text wider than the line is still
        // rendered, uncentred.
        int p = room_for(ctx, w);
        if (p > 0) {
            int left = right_odd ? p - p / 2 : p / 2;
            qtx_addblanks(ctx, left);
        }
        qtx_rendertext(ctx, text, len);
        return 0;
    }
    int a = n - w;
    if (a >= 1) {
        int left = right_odd ? a - a / 2 : a / 2;
        qtx_addblanks(ctx, left);
        qtx_rendertext(ctx, text, len);
        // The blanks on the right fill the field up to n columns, so whatever follows starts at
        // the same place for each text that fits.
        qtx_addblanks(ctx, a - left);
    } else {
        qtx_rendertext(ctx, text, len);
    }
    return 0;
}

// Sets a text in a field of n columns, the blanks before it when right is true and after it
// otherwise. A text 4 wide in a field of 10 gets 6 blanks; one wider than the field is rendered
// whole and pushes the rest along.
int dir_align(qtx_context* ctx, qtx_dir& d, bool right)
{
    int n;
    const char* text;
    int len;
    if (!num_colon_text(d, 255, &n, &text, &len))
        return 1;
    if (ctx->mode != QTX_MODE_LINE) {
        qtx_rendertext(ctx, text, len);
        return 0;
    }
    int a = n - qtx_measure(text, len);
    if (a >= 1 && right)
        qtx_addblanks(ctx, a);
    qtx_rendertext(ctx, text, len);
    if (a >= 1 && !right)
        qtx_addblanks(ctx, a);
    return 0;
}

int dir_hline(qtx_context* ctx, qtx_dir& d)
{
    const char* tok = qtx_argtoken(d, ':');
    int count;
    if (!*tok) {
        if (ctx->mode != QTX_MODE_LINE)
            return 1;
        count = ctx->linesize - ctx->textlen;
    } else {
        int n;
        if (!qtx_parseint(tok, &n))
            return 1;
        if (*qtx_argtoken(d, ':'))
            return 1;
        // A negative number stops the line short of the right edge: with linesize 80, column 10
        // and n = -5, the count is 65.
        count = n >= 0 ? n : ctx->linesize - ctx->textlen + n;
    }
    if (count < 0 || count > 255)
        return 1;
    add_drawn(ctx, '-', count);
    return 0;
}

int dir_rule(qtx_context* ctx, qtx_dir& d)
{
    if (*qtx_argtoken(d, ':'))
        return 1;
    // The pending paragraph text has to be placed before the line is ended, or it would come out
    // after the rule.
    if (ctx->mode == QTX_MODE_PARA)
        qtx_para_placepending(ctx);
    if (!ctx->fresh)
        qtx_endline(ctx);
    qtx_startline(ctx, false);
    int n = ctx->linesize - ctx->textlen;
    if (n > 0) {
        char buf[256];
        std::memset(buf, '-', n);
        std::uint8_t saved = ctx->style;
        ctx->style |= QTX_LINEDRAW;
        qtx_addtext(ctx, buf, buf + n);
        ctx->style = saved;
    }
    qtx_endline(ctx);
    qtx_startline(ctx, false);
    ctx->nl_ends_line = 0;
    return 0;
}

int dir_title(qtx_context* ctx, qtx_dir& d)
{
    const char* text;
    int len;
    if (!colon_text(d, &text, &len))
        return 1;
    if (len == 0)
        return 0;
    if (ctx->mode != QTX_MODE_LINE) {
        qtx_rendertext(ctx, text, len);
        return 0;
    }
    std::uint8_t saved = ctx->style;
    // Bold replaces the current font instead of being added to it, hence the cleared font bits.
    ctx->style = static_cast<std::uint8_t>((ctx->style & ~QTX_FONTMASK) | QTX_BOLD);
    if (ctx->underline_opt) {
        ctx->style |= QTX_UNDERLINE;
        qtx_rendertext(ctx, text, len);
        ctx->style = saved;
        return 0;
    }
    // The starting column is kept so that the dashes on the next line begin under the text; their
    // width is cut at the right edge. A text 10 wide at column 4 gets 4 blanks and 10 dashes.
    int c = ctx->textlen;
    int w = qtx_measure(text, len);
    if (w > ctx->linesize - c)
        w = ctx->linesize - c;
    qtx_rendertext(ctx, text, len);
    ctx->style = saved;
    qtx_rendertext(ctx, "\n", 1);
    qtx_addblanks(ctx, c);
    add_drawn(ctx, '-', w);
    return 0;
}

// Draws a tab over two lines, the text on the second. The optional numbers are the indent s and
// the margin g left free at the right edge; a third number is an error.
int dir_dlgtab(qtx_context* ctx, qtx_dir& d)
{
    int nums[2] = {4, 2};
    int count = 0;
    const char* tok;
    for (;;) {
        tok = qtx_argtoken(d, ':');
        if (!*tok || std::strcmp(tok, ":") == 0)
            break;
        if (count == 2 || !qtx_parseuint(tok, &nums[count]))
            return 1;
        ++count;
    }
    if (std::strcmp(tok, ":") != 0)
        return 1;
    const char* text = d.cur;
    int len = qtx_dirrest(d);
    if (ctx->mode != QTX_MODE_LINE) {
        qtx_rendertext(ctx, text, len);
        return 0;
    }
    int s = nums[0], g = nums[1];
    int c = ctx->textlen;
    int w = qtx_measure(text, len);
    int R = ctx->linesize - c;
    // The 8 columns besides the text are 4 dashes, 2 end characters and 2 blanks. When space is
    // short the margin goes first, then the indent shrinks: with R = 20 and w = 10, g becomes 0
    // and s becomes 2.
    if (R < s + w + g + 8)
        g = 0;
    if (R < s + w + g + 8) {
        s = R - w - g - 8;
        if (s < 0)
            s = 0;
    }
    int fill = R - (s + w + g + 8);
    if (fill < 0)
        fill = 0;
    // Characters 8 and 5 both land at column c + s + 4, and 7 and 6 both at c + s + w + 7, so a
    // change to one line's widths must be matched in the other.
    qtx_addblanks(ctx, s + 4);
    add_drawn(ctx, 8, 1);
    add_drawn(ctx, '-', w + 2);
    add_drawn(ctx, 7, 1);
    qtx_endline(ctx);
    qtx_startline(ctx, false);
    ctx->nl_ends_line = 1;
    qtx_addblanks(ctx, c + s);
    add_drawn(ctx, '-', 4);
    add_drawn(ctx, 5, 1);
    qtx_addblanks(ctx, 1);
    qtx_rendertext(ctx, text, len);
    qtx_addblanks(ctx, 1);
    add_drawn(ctx, 6, 1);
    add_drawn(ctx, '-', fill);
    return 0;
}

}  // namespace

// Returns -1 for a name not handled here, with d still unread, 1 for arguments or a state the
// directive refuses, and 0 when it is done.
int qtx_dir_layout(qtx_context* ctx, qtx_dir& d, const char* name)
{
    if (std::strcmp(name, "col") == 0)
        return dir_col(ctx, d);
    if (std::strcmp(name, "tab") == 0) {
        if (*qtx_argtoken(d, ':'))
            return 1;
        if (ctx->mode == QTX_MODE_LINE)
            qtx_addblanks(ctx, 8 - ctx->textlen % 8);
        return 0;
    }
    if (std::strcmp(name, "right") == 0) {
        const char* text;
        int len;
        if (!colon_text(d, &text, &len))
            return 1;
        if (ctx->mode == QTX_MODE_LINE) {
            int p = room_for(ctx, qtx_measure(text, len));
            if (p > 0)
                qtx_addblanks(ctx, p);
        }
        qtx_rendertext(ctx, text, len);
        return 0;
    }
    if (std::strcmp(name, "center") == 0 || std::strcmp(name, "centre") == 0)
        return dir_center(ctx, d, false);
    if (std::strcmp(name, "rcenter") == 0 || std::strcmp(name, "rcentre") == 0)
        return dir_center(ctx, d, true);
    if (std::strcmp(name, "ralign") == 0)
        return dir_align(ctx, d, true);
    if (std::strcmp(name, "lalign") == 0)
        return dir_align(ctx, d, false);
    if (std::strcmp(name, "dup") == 0) {
        int n;
        const char* text;
        int len;
        if (!num_colon_text(d, 999, &n, &text, &len))
            return 1;
        // The work limit can end the repetition early, and the directive still counts as done.
        for (int i = 0; i < n && len > 0 && !qtx_workspent(); ++i)
            qtx_rendertext(ctx, text, len);
        return 0;
    }
    if (std::strcmp(name, "hline") == 0)
        return dir_hline(ctx, d);
    if (std::strcmp(name, ".-") == 0)
        return dir_rule(ctx, d);
    if (std::strcmp(name, "title") == 0)
        return dir_title(ctx, d);
    if (std::strcmp(name, "dlgtab") == 0)
        return dir_dlgtab(ctx, d);
    if (std::strcmp(name, "newpage") == 0) {
        if (*qtx_argtoken(d, ':'))
            return 1;
        return qtx_extraadd(ctx, "\f") ? 1 : 0;
    }
    if (std::strcmp(name, "marker") == 0) {
        const char* tok = qtx_argtoken(d, ' ');
        if (!*tok)
            return 1;
        char m[33];
        std::strncpy(m, tok, 32);
        // strncpy writes no terminator when the name has 32 characters or more; longer names are
        // cut to 32.
        m[32] = 0;
        if (*qtx_argtoken(d, ' '))
            return 1;
        return qtx_extraadd(ctx, m) ? 1 : 0;
    }
    return -1;
}

// Paragraph mode: word filling with indents and a right margin, sentence
// spacing, hard spaces, and the paragraph and two-column directives.
#include <cstdio>
#include <cstring>

#include "qtx_impl.h"

namespace {

// Only a blank and a newline divide words. Byte 19, which the space and bind directives write in
// paragraph mode, is not a separator here, so it travels inside a word and never becomes a line
// break.
bool is_sep(char c) { return c == ' ' || c == '\n'; }

// Only the last character of a word is tested, so "end." counts as a sentence end but "end.)" does
// not.
bool ends_sentence(char c) { return c == '.' || c == '!' || c == '?' || c == ':'; }

// Blanks between the line so far and a word of width w.
int separator(const qtx_context* ctx)
{
    // State 2 follows text that was written without waiting for its word to end: what comes next
    // attaches directly unless blanks were seen since, and then gets exactly one.
    if (ctx->sent_flag == 2)
        return ctx->sent_blanks == 0 ? 0 : 1;
    // A newline counts as two blanks, so a sentence that ends at the end of a source line also
    // gets the wide gap.
    if (ctx->sent_flag == 1 && ctx->sent_blanks >= 2)
        return 2;
    return 1;
}

// Ends the line when a word of width w does not fit after the separator, else
// writes the separator.
void make_room(qtx_context* ctx, int w)
{
    // A fresh line needs no separator, and a word too wide for any line is not pushed down again.
    if (ctx->fresh)
        return;
    int d = separator(ctx);
    // With linesize 78, textlen 70 and one blank, a word of 7 still fits (78), while one of 8
    // starts the next line and the blank is dropped.
    if (ctx->textlen + d + w > ctx->linesize) {
        qtx_endline(ctx);
        qtx_startline(ctx, false);
    } else if (d > 0) {
        // The blanks take the style in force where they were read, not that of the word after
        // them, so the current style is swapped out and put back.
        std::uint8_t saved = ctx->style;
        ctx->style = ctx->sent_style;
        qtx_addrun(ctx, "  ", d);
        ctx->style = saved;
    }
}

// Adds characters one style run at a time; closes a link whose last word is
// being placed at the first character outside the link colour.
void add_styled_chars(qtx_context* ctx, const char* s, const std::uint8_t* styles, int n)
{
    int i = 0;
    while (i < n) {
        int j = i + 1;
        while (j < n && styles[j] == styles[i])
            ++j;
        if (ctx->wordflag && (styles[i] & QTX_CLASSMASK) != QTX_LINK) {
            qtx_linkclose(ctx);
            ctx->wordflag = 0;
        }
        qtx_addstyled(ctx, s + i, j - i, styles[i]);
        i = j;
    }
}

// All n characters share the current style, so one check for the carried link before them is
// enough.
void add_current(qtx_context* ctx, const char* s, int n)
{
    if (n <= 0)
        return;
    if (ctx->wordflag && (ctx->style & QTX_CLASSMASK) != QTX_LINK) {
        qtx_linkclose(ctx);
        ctx->wordflag = 0;
    }
    qtx_addtext(ctx, s, s + n);
}

// Places the pending word followed by n more characters in the current style.
void place(qtx_context* ctx, const char* more, int n)
{
    int w = ctx->wordlen + n;
    // Taken before the pending word is emptied below; the last character decides whether a
    // sentence ends here.
    char last = n > 0 ? more[n - 1] : (ctx->wordlen > 0 ? ctx->word[ctx->wordlen - 1] : ' ');
    // Room is made for both parts together, so a word that arrived in several pieces is never
    // split between lines.
    make_room(ctx, w);
    add_styled_chars(ctx, ctx->word, ctx->wordstyle, ctx->wordlen);
    ctx->wordlen = 0;
    add_current(ctx, more, n);
    if (ctx->wordflag) {
        qtx_linkclose(ctx);
        ctx->wordflag = 0;
    }
    ctx->sent_flag = ends_sentence(last) ? 1 : 0;
}

// Appends characters to the pending word; a word that would reach 256
// characters is written out at once on a line of its own.
void append_pending(qtx_context* ctx, const char* s, int n)
{
    // The pending word therefore holds at most 255 characters. After the early write, state 2 with
    // no blanks lets the rest of the same word follow without a gap.
    if (ctx->wordlen + n >= 256) {
        if (!ctx->fresh) {
            qtx_endline(ctx);
            qtx_startline(ctx, false);
        }
        add_styled_chars(ctx, ctx->word, ctx->wordstyle, ctx->wordlen);
        ctx->wordlen = 0;
        add_current(ctx, s, n);
        ctx->sent_flag = 2;
        ctx->sent_blanks = 0;
        return;
    }
    std::memcpy(ctx->word + ctx->wordlen, s, n);
    // The style is kept for each character, since it may change in the middle of a word before the
    // word is placed.
    std::memset(ctx->wordstyle + ctx->wordlen, ctx->style, n);
    ctx->wordlen += n;
}

}  // namespace

// Text may arrive in pieces that cut words anywhere, so a word is placed only once a separator
// after it is seen. From "one two", "one" is placed and "two" stays pending until a later call
// brings a separator or more letters.
void qtx_para_add(qtx_context* ctx, const char* p, const char* e)
{
    if (ctx->wordlen > 0 && p < e) {
        if (is_sep(*p)) {
            place(ctx, nullptr, 0);
        } else {
            const char* q = p;
            while (q < e && !is_sep(*q))
                ++q;
            if (q == e) {
                append_pending(ctx, p, static_cast<int>(q - p));
                return;
            }
            place(ctx, p, static_cast<int>(q - p));
            p = q;
        }
        // Cleared only after the word is placed, because make_room still reads the blanks counted
        // before it.
        ctx->sent_blanks = 0;
    }
    while (p < e) {
        while (p < e && is_sep(*p)) {
            ctx->sent_blanks += *p == '\n' ? 2 : 1;
            ++p;
        }
        // When the piece ends in blanks, their count and style stay in the context for the next
        // call.
        ctx->sent_style = ctx->style;
        if (p == e)
            return;
        const char* q = p;
        while (q < e && !is_sep(*q))
            ++q;
        if (q == e) {
            append_pending(ctx, p, static_cast<int>(q - p));
            return;
        }
        place(ctx, p, static_cast<int>(q - p));
        ctx->sent_blanks = 0;
        p = q;
    }
}

// For callers that must have the held word on the line now. With no word held, a link still
// waiting to be closed is closed here.
void qtx_para_placepending(qtx_context* ctx)
{
    if (ctx->wordlen > 0) {
        place(ctx, nullptr, 0);
        ctx->sent_blanks = 0;
    } else if (ctx->wordflag) {
        qtx_linkclose(ctx);
        ctx->wordflag = 0;
    }
}

// Writes the pending word so that something of the given width fits on the same line after it,
// then leaves state 2 so that following text attaches without a blank.
void qtx_para_join(qtx_context* ctx, int width)
{
    if (ctx->wordlen > 0) {
        make_room(ctx, ctx->wordlen + width);
        add_styled_chars(ctx, ctx->word, ctx->wordstyle, ctx->wordlen);
        ctx->wordlen = 0;
        if (ctx->wordflag) {
            qtx_linkclose(ctx);
            ctx->wordflag = 0;
        }
    } else {
        make_room(ctx, width);
    }
    ctx->sent_flag = 2;
    ctx->sent_blanks = 0;
}

// Limits the margins so that at least 20 columns remain for text when the line has that many. With
// L = 80, f = 4, g = 8 and r = 60, m is 52 and the right margin becomes 52.
void qtx_para_start(qtx_context* ctx, int f, int g, int r)
{
    int L = ctx->linesize;
    int W = L - 20;
    if (f > W)
        f = W;
    if (g > W)
        g = W;
    if (f < 0)
        f = 0;
    if (g < 0)
        g = 0;
    int m = L - 20 - (f > g ? f : g);
    if (m < 0)
        m = 0;
    int right = r < m ? r : m;
    // Passing through line mode closes a paragraph already open, and the indents are in place
    // before paragraph mode is entered again.
    qtx_setmode(ctx, QTX_MODE_LINE);
    ctx->next_indent = f;
    ctx->cont_indent = g;
    ctx->para_first = f;
    qtx_setmode(ctx, QTX_MODE_PARA);
    ctx->linesize -= right;
}

namespace {

struct named_para {
    const char* name;
    int f, g, r;
};
const named_para kParas[] = {
    {"pstd", 4, 4, 2},     {"psee", 4, 13, 2},    {"phang", 4, 8, 2},    {"pmore", 8, 8, 2},
    {"pin", 8, 8, 2},      {"phang2", 8, 12, 2},  {"pmore2", 12, 12, 2}, {"pin2", 12, 12, 2},
    {"phang3", 12, 16, 2}, {"pmore3", 16, 16, 2}, {"pin3", 16, 16, 2},
};

// Reads exactly `count` unsigned numbers of a two-column setting and checks
// them; zeros in the first three mean 1.
bool read_p2(qtx_dir& d, int v[4])
{
    for (int i = 0; i < 4; ++i) {
        const char* tok = qtx_argtoken(d, ':');
        if (!*tok || std::strcmp(tok, ":") == 0)
            return false;
        if (!qtx_parseuint(tok, &v[i]))
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (v[i] == 0)
            v[i] = 1;
        if (v[i] > 255)
            return false;
    }
    // Compared after zeros became 1, so 0 and 0 are refused as equal columns.
    if (v[0] >= v[1])
        return false;
    if (v[3] > 255)
        return false;
    return true;
}

void render_fmt(qtx_context* ctx, const char* fmt, int n)
{
    char buf[32];
    int k = std::snprintf(buf, sizeof buf, fmt, n);
    qtx_rendertext(ctx, buf, k);
}

}  // namespace

// Returns 0 when the directive was carried out, 1 when it is refused, and -1 when the name is not
// one handled here.
int qtx_dir_paragraph(qtx_context* ctx, qtx_dir& d, const char* name)
{
    if (std::strcmp(name, "p") == 0) {
        if (ctx->depth != 1)
            return 1;
        int v[3] = {0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const char* tok = qtx_argtoken(d, ':');
            if (!*tok)
                break;
            // The fourth pass only looks for a surplus argument; it must return before v[3], which
            // does not exist, is touched. Omitted numbers stay 0.
            if (i == 3)
                return 1;
            if (!qtx_parseuint(tok, &v[i]) || v[i] >= 256)
                return 1;
        }
        qtx_para_start(ctx, v[0], v[1], v[2]);
        return 0;
    }
    for (const auto& np : kParas) {
        if (std::strcmp(name, np.name) == 0) {
            if (ctx->depth != 1)
                return 1;
            qtx_para_start(ctx, np.f, np.g, np.r);
            return 0;
        }
    }
    if (std::strcmp(name, "p_end") == 0) {
        if (ctx->mode != QTX_MODE_PARA || ctx->depth != 1)
            return 1;
        ctx->para_start = 0;
        qtx_setmode(ctx, QTX_MODE_LINE);
        return 0;
    }
    if (std::strcmp(name, "break") == 0) {
        if (ctx->depth != 1)
            return 1;
        if (*qtx_argtoken(d, ':'))
            return 1;
        // The held word belongs to the line being ended, so it is placed first.
        if (ctx->mode == QTX_MODE_PARA)
            qtx_para_placepending(ctx);
        if (!ctx->fresh)
            qtx_endline(ctx);
        qtx_startline(ctx, false);
        ctx->nl_ends_line = 1;
        if (ctx->mode == QTX_MODE_PARA)
            ctx->para_lines = 0;
        return 0;
    }
    if (std::strcmp(name, "p2colset") == 0) {
        int v[4];
        if (!read_p2(d, v))
            return 1;
        if (*qtx_argtoken(d, ':'))
            return 1;
        // Stored only after every check has passed, so a refused setting leaves the old columns.
        ctx->p2_first = v[0];
        ctx->p2_second = v[1];
        ctx->p2_cont = v[2];
        ctx->p2_right = v[3];
        return 0;
    }
    if (std::strcmp(name, "p2colreset") == 0) {
        if (*qtx_argtoken(d, ':'))
            return 1;
        ctx->p2_first = 1;
        ctx->p2_second = 31;
        ctx->p2_cont = 35;
        ctx->p2_right = 0;
        return 0;
    }
    if (std::strcmp(name, "p2col") == 0) {
        if (ctx->depth != 1)
            return 1;
        int v[4] = {ctx->p2_first, ctx->p2_second, ctx->p2_cont, ctx->p2_right};
        // Looks ahead on a copy: a colon means the stored columns apply, anything else is read
        // again from d as four numbers for this use only.
        qtx_dir probe = d;
        const char* tok = qtx_argtoken(probe, ':');
        if (std::strcmp(tok, ":") != 0) {
            if (!read_p2(d, v))
                return 1;
            tok = qtx_argtoken(d, ':');
            if (std::strcmp(tok, ":") != 0)
                return 1;
        } else {
            d = probe;
        }
        const char* first = d.cur;
        int n = qtx_dirrest(d);
        qtx_para_start(ctx, v[0] - 1, v[2] - 1, v[3]);
        qtx_rendertext(ctx, first, n);
        // The last word of the first column is still pending, and textlen is right only once it is
        // written.
        qtx_para_join(ctx, 0);
        // Columns count from 1. With the second column at 31 and 4 characters written, 26 spaces
        // follow; at 30 or more there is no gap left, so the line is broken instead.
        int e = (v[1] - 1) - ctx->textlen;
        if (e > 0)
            render_fmt(ctx, "{space %d}", e);
        else
            qtx_render(ctx, "{break}");
        return 0;
    }
    if (std::strcmp(name, "p2line") == 0) {
        int x = 0, y = 0;
        const char* tok = qtx_argtoken(d, ':');
        if (*tok) {
            if (!qtx_parseint(tok, &x))
                return 1;
            tok = qtx_argtoken(d, ':');
            if (!*tok || !qtx_parseint(tok, &y))
                return 1;
            if (*qtx_argtoken(d, ':'))
                return 1;
        }
        if (ctx->mode != QTX_MODE_LINE)
            return 0;
        int a = ctx->p2_first - 1 + x;
        int b = ctx->p2_right + y;
        if (a > 255 || b > 255)
            return 1;
        if (a < 0)
            a = 0;
        if (b < 0)
            b = 0;
        if (a > 0)
            render_fmt(ctx, "{space %d}", a);
        // Measured after the leading space is rendered, so textlen includes it: linesize 80, a = 4
        // and b = 2 give a rule of 74.
        int n = ctx->linesize - ctx->textlen - b;
        if (n > 0)
            render_fmt(ctx, "{hline %d}", n);
        return 0;
    }
    if (std::strcmp(name, "space") == 0) {
        const char* tok = qtx_argtoken(d, ':');
        int n;
        if (!*tok || !qtx_parseuint(tok, &n) || n > 255)
            return 1;
        if (*qtx_argtoken(d, ':'))
            return 1;
        if (n == 0)
            return 0;
        char buf[256];
        // In paragraph mode ordinary blanks would be collapsed by the word filling, so byte 19
        // keeps the exact count.
        std::memset(buf, ctx->mode == QTX_MODE_PARA ? 19 : ' ', n);
        qtx_addline(ctx, buf, buf + n);
        return 0;
    }
    if (std::strcmp(name, "bind") == 0) {
        const char* tok = qtx_argtoken(d, ':');
        if (std::strcmp(tok, ":") != 0)
            return 1;
        int n = qtx_dirrest(d);
        // Outside paragraph mode blanks are not word breaks, and text already holding byte 19 is
        // passed on unchanged.
        if (ctx->mode != QTX_MODE_PARA || std::memchr(d.cur, 19, n)) {
            qtx_rendertext(ctx, d.cur, n);
            return 0;
        }
        char buf[1024];
        // Only this converted copy is limited; text beyond 1023 bytes is cut off.
        if (n > 1023)
            n = 1023;
        for (int i = 0; i < n; ++i)
            buf[i] = d.cur[i] == ' ' ? 19 : d.cur[i];
        qtx_rendertext(ctx, buf, n);
        return 0;
    }
    return -1;
}

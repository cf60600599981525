// The qtx renderer: the scanning loop, held directives, argument tokens,
// directive dispatch, the mode switch and the style directives.
#include <cstring>
#include <vector>

#include "qtx_impl.h"
#include "zanto/output/print.h"

namespace {

// Only the space separates words in a directive; a tab counts as part of a token.
bool isblank1(char c) { return c == ' '; }

// Directives nest at most this deep (across measuring contexts too); deeper
// markup is shown literally, so that no text can exhaust the stack.
constexpr int kMaxNesting = 100;

// The work one outermost rendering may do (units of qtx_charge): a fixed
// allowance, which holds the largest single directive (a rule of 255
// characters repeated 999 times), and an amount per byte of the text, which
// holds ordinary markup repeated 999 times.  Repetition inside repetition and
// measures inside measures run out of it; the work of a text then stays in
// proportion to its length however its directives nest.
constexpr std::int64_t kWorkAllowance = 1 << 19;
// A text of 100 bytes may thus use 524288 + 409600 = 933888 units.
constexpr std::int64_t kWorkPerByte = 4096;

// What a pass costs beyond its bytes (dispatch, line bookkeeping).
constexpr int kPassCost = 8;

// Pieces longer than this get their brace pairs matched once, in linear time,
// instead of a scan from every "{".
constexpr int kMatchTableFrom = 4096;

// Counts in out_state rather than in the context, so renderings in different contexts add up. The
// destructor lowers the count on each way out.
struct nesting_guard {
    nesting_guard() { ++out_state.render_nesting; }
    ~nesting_guard() { --out_state.render_nesting; }
};

// Text between directives: tabs become two blanks in paragraph mode and the
// tab directive in line mode.
void add_plain(qtx_context* ctx, const char* from, const char* to)
{
    while (from < to) {
        const char* tab = static_cast<const char*>(std::memchr(from, '\t', to - from));
        if (!tab) {
            qtx_addline(ctx, from, to);
            return;
        }
        // The text before the tab is added first, since the stop is reckoned from the line's new
        // length: at 13 characters, 8 - 5 = 3 blanks lead to column 16.
        qtx_addline(ctx, from, tab);
        if (ctx->mode == QTX_MODE_PARA) {
            qtx_addline(ctx, "  ", "  " + 2);
        } else if (ctx->mode == QTX_MODE_LINE) {
            qtx_addblanks(ctx, 8 - ctx->textlen % 8);
        }
        from = tab + 1;
    }
}

// As-is mode: text shown literally, a final newline ends the line.
void asis_write(qtx_context* ctx, const char* s, int len)
{
    // Drops the one newline that directly follows a mode switch. The flag is cleared by the first
    // write whether or not a newline was there.
    if (ctx->skip_lead_nl) {
        ctx->skip_lead_nl = 0;
        if (len > 0 && s[0] == '\n') {
            ++s;
            --len;
        }
    }
    const char* p = s;
    const char* e = s + len;
    while (p < e) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', e - p));
        const char* stop = nl ? nl : e;
        qtx_addtabbed(ctx, p, stop);
        if (!nl)
            break;
        qtx_endline(ctx);
        qtx_startline(ctx, false);
        p = nl + 1;
    }
}

// Joins held bytes of an unfinished directive with new text.
void held_join(qtx_context* ctx, const char* s, int len)
{
    // render_pass holds fewer than 1024 bytes, so there is room for at least one new byte and each
    // round moves forward.
    char buf[1024];
    do {
        int n = ctx->heldlen;
        std::memcpy(buf, ctx->held, n);
        // Must be zero before rendering, or render_pass would come straight back here.
        ctx->heldlen = 0;
        int k = len < 1024 - n ? len : 1024 - n;
        std::memcpy(buf + n, s, k);
        s += k;
        len -= k;
        qtx_rendertext(ctx, buf, n + k);
    } while (ctx->heldlen > 0 && len > 0);
    // Once nothing is held, the rest needs no copy. With 10 bytes held and 5000 new ones, the
    // first round takes 1014 and the other 3986 are rendered from where they are.
    if (len > 0)
        qtx_rendertext(ctx, s, len);
}

// The last byte is not looked at, because the caller has already found a newline there.
bool only_blanks_nl(const char* s, int len)
{
    for (int i = 0; i < len - 1; ++i)
        if (s[i] != ' ' && s[i] != '\t')
            return false;
    return true;
}

// ---- Style directives ------------------------------------------------------

struct colour_name {
    const char* name;
    int cls;
};
const colour_name kColours[] = {
    {"res", 1}, {"result", 1}, {"yellow", 1}, {"ye", 1},  {"txt", 2}, {"text", 2},   {"green", 2},
    {"gr", 2},  {"err", 4},    {"error", 4},  {"red", 4}, {"re", 4},  {"com", 5},    {"command", 5},
    {"inp", 5}, {"input", 5},  {"white", 5},  {"wh", 5},  {"cmd", 7}, {"hilite", 7}, {"hi", 7},
};

// Sets the bits of mask to value, either from now on or for the text after a
// colon (those bits restored afterwards).
int style_bits(qtx_context* ctx, qtx_dir& d, std::uint8_t mask, std::uint8_t value)
{
    // Nothing after the name switches the bits for good, a colon applies them to the text after
    // it, and anything else returns 1, which makes the caller show the directive literally.
    const char* tok = qtx_argtoken(d, ':');
    if (!*tok) {
        ctx->style = static_cast<std::uint8_t>((ctx->style & ~mask) | value);
        return 0;
    }
    if (std::strcmp(tok, ":") != 0)
        return 1;
    // Only the bits under the mask are saved, so other changes made inside the text last: after
    // "{bf:a{err}b}" the font is as before, but the error colour stays.
    std::uint8_t old = ctx->style & mask;
    ctx->style = static_cast<std::uint8_t>((ctx->style & ~mask) | value);
    qtx_rendertext(ctx, d.cur, qtx_dirrest(d));
    ctx->style = static_cast<std::uint8_t>((ctx->style & ~mask) | old);
    return 0;
}

// Returns 0 when the directive was carried out, 1 when its arguments are wrong and -1 when the
// name is not one of these, so that qtx_directive tries the next group.
int dir_style(qtx_context* ctx, qtx_dir& d, const char* name)
{
    for (const auto& c : kColours)
        if (std::strcmp(name, c.name) == 0)
            return style_bits(ctx, d, QTX_CLASSMASK, static_cast<std::uint8_t>(c.cls));
    if (std::strcmp(name, "bf") == 0)
        return style_bits(ctx, d, QTX_FONTMASK, QTX_BOLD);
    if (std::strcmp(name, "it") == 0)
        return style_bits(ctx, d, QTX_FONTMASK, QTX_ITALIC);
    if (std::strcmp(name, "sf") == 0 || std::strcmp(name, "rm") == 0)
        return style_bits(ctx, d, QTX_FONTMASK, 0);
    if (std::strcmp(name, "ul") == 0) {
        const char* tok = qtx_argtoken(d, ':');
        if (std::strcmp(tok, ":") == 0) {
            std::uint8_t old = ctx->style & QTX_UNDERLINE;
            ctx->style |= QTX_UNDERLINE;
            qtx_rendertext(ctx, d.cur, qtx_dirrest(d));
            ctx->style = static_cast<std::uint8_t>((ctx->style & ~QTX_UNDERLINE) | old);
            return 0;
        }
        bool on = std::strcmp(tok, "on") == 0;
        bool off = std::strcmp(tok, "off") == 0;
        // A bare "{ul}" ends here as well: unlike the font directives, underlining needs "on",
        // "off" or a colon.
        if (!on && !off)
            return 1;
        if (*qtx_argtoken(d, ':'))
            return 1;
        if (on)
            ctx->style |= QTX_UNDERLINE;
        else
            ctx->style &= static_cast<std::uint8_t>(~QTX_UNDERLINE);
        return 0;
    }
    if (std::strcmp(name, "reset") == 0) {
        if (*qtx_argtoken(d, ':'))
            return 1;
        // Replaces the whole style byte, so bold, italic and underline go as well as the colour.
        ctx->style = 2;
        return 0;
    }
    return -1;
}

int dir_misc(qtx_context* ctx, qtx_dir& d, const char* name)
{
    // A comment: whatever follows the star is dropped.
    if (std::strcmp(name, "*") == 0)
        return 0;
    if (std::strcmp(name, "...") == 0) {
        if (*qtx_argtoken(d, ':'))
            return 1;
        if (ctx->mode != QTX_MODE_PARA)
            ctx->nl_ends_line = 0;
        return 0;
    }
    if (std::strcmp(name, "asis") == 0) {
        // Modes change only at the outermost level, as the switch makes the outermost pass stop
        // and render its remaining text anew.
        if (ctx->depth != 1)
            return 1;
        qtx_setmode(ctx, QTX_MODE_ASIS);
        return 0;
    }
    if (std::strcmp(name, "s6hlp") == 0) {
        if (ctx->depth != 1)
            return 1;
        if (*qtx_argtoken(d, ':'))
            return 1;
        qtx_setmode(ctx, QTX_MODE_OLDHELP);
        return 0;
    }
    return -1;
}

}  // namespace

// ---- Scanning ---------------------------------------------------------------

namespace {

// One pass of the renderer over a piece; returns the offset at which the rest
// must be rendered again after a mode switch, or -1 when the piece is done.
int render_pass(qtx_context* ctx, const char* s, int len)
{
    if (len < 1)
        return -1;
    qtx_charge(len + kPassCost);
    // These two modes come before any search for braces, because their text does not follow the
    // directive syntax handled below.
    if (ctx->mode == QTX_MODE_ASIS) {
        asis_write(ctx, s, len);
        return -1;
    }
    if (ctx->mode == QTX_MODE_OLDHELP) {
        qtx_oldhelp_render(ctx, s, len);
        return -1;
    }
    ctx->skip_lead_nl = 0;
    if (ctx->heldlen > 0) {
        held_join(ctx, s, len);
        return -1;
    }
    // The depth limit: from here on, braces are shown as text and nothing recurses further.
    if (out_state.render_nesting >= kMaxNesting) {
        add_plain(ctx, s, s + len);
        return -1;
    }
    ctx->depth++;
    const char* p = s;
    const char* e = s + len;
    std::vector<int> match;  // for long pieces: offset of each "{"'s partner, or -1
    if (len > kMatchTableFrom) {
        match.assign(len, -1);
        std::vector<int> open;
        // Pairs braces with a stack. In "a{b{c}" the brace at 3 is matched with 5 and the one at 1
        // keeps -1; a "}" with nothing open is ignored.
        for (int i = 0; i < len; ++i) {
            if (s[i] == '{') {
                open.push_back(i);
            } else if (s[i] == '}' && !open.empty()) {
                match[open.back()] = i;
                open.pop_back();
            }
        }
    }
    if (ctx->mode == QTX_MODE_PARA && ctx->depth == 1) {
        bool endsnl = e[-1] == '\n';
        // A blank line after a piece that ended in a newline closes the paragraph and returns to
        // line mode. Depth is not lowered here, as qtx_setmode has already set it to 0.
        if (endsnl && only_blanks_nl(s, len) && ctx->ended_nl) {
            qtx_setmode(ctx, QTX_MODE_LINE);
            return -1;
        }
        ctx->ended_nl = endsnl ? 1 : 0;
    } else if (ctx->mode == QTX_MODE_LINE && ctx->skip_next_nl) {
        ctx->skip_next_nl = 0;
        if (*p == '\n')
            ++p;
    }
    while (p < e) {
        const char* b = static_cast<const char*>(std::memchr(p, '{', e - p));
        if (!b) {
            add_plain(ctx, p, e);
            break;
        }
        add_plain(ctx, p, b);
        const char* q = b;
        if (!match.empty()) {
            int m = match[b - s];
            // A brace without a partner gives q == e, the same result the scan below has when it
            // finds none.
            q = m >= 0 ? s + m : e;
        } else {
            int count = 0;
            for (; q < e; ++q) {
                if (*q == '{')
                    ++count;
                else if (*q == '}' && --count == 0)
                    break;
            }
        }
        if (q < e) {
            // Modes are compared by the number of switches, not by ctx->mode, so a switch that
            // ends in the same mode is noticed too.
            unsigned switches = ctx->modeswitches;
            if (qtx_directive(ctx, b + 1, q) != 0) {
                // A rejected directive costs only its "{": scanning goes on right behind it, so
                // directives nested inside still take effect.
                add_plain(ctx, b, b + 1);
                p = b + 1;
                continue;
            }
            p = q + 1;
            if (ctx->modeswitches != switches)
                return static_cast<int>(p - s);
            continue;
        }
        // An unclosed directive is kept for the next write to complete, unless the piece ends in a
        // newline or 1024 bytes or more would have to be held; then its brace is shown as text.
        if (e[-1] != '\n' && e - b < 1024) {
            ctx->heldlen = static_cast<int>(e - b);
            std::memcpy(ctx->held, b, ctx->heldlen);
            ctx->depth--;
            return -1;
        }
        add_plain(ctx, b, b + 1);
        p = b + 1;
    }
    ctx->depth--;
    return -1;
}

}  // namespace

void qtx_rendertext(qtx_context* ctx, const char* s, int len)
{
    if (len < 1)
        return;
    // The outermost call sets the work limit for everything it leads to, counting held bytes as
    // part of its text. Nested calls draw on the same limit and write nothing once it is spent.
    if (out_state.render_nesting == 0) {
        out_state.render_spent = 0;
        out_state.render_allowed = kWorkAllowance + kWorkPerByte * (len + ctx->heldlen);
    } else if (qtx_workspent()) {
        return;
    }
    nesting_guard guard;
    // A mode switch in mid-piece returns the offset behind its directive; the rest is then
    // rendered under the new mode.
    for (;;) {
        int rest = render_pass(ctx, s, len);
        if (rest < 0 || rest >= len)
            return;
        s += rest;
        len -= rest;
    }
}

// ---- Arguments --------------------------------------------------------------

const char* qtx_argtoken(qtx_dir& d, char delim)
{
    // The token lives in the context and the next call overwrites it, so callers must finish with
    // it first. An empty token means no more arguments, an unclosed quote or a token too long.
    char* tok = d.ctx->argtok;
    tok[0] = 0;
    while (d.cur < d.end && isblank1(*d.cur))
        ++d.cur;
    if (d.cur >= d.end)
        return tok;
    const char* p = d.cur;
    const char* inner = nullptr;
    const char* innerend = nullptr;
    if (*p == '"') {
        const char* q = static_cast<const char*>(std::memchr(p + 1, '"', d.end - p - 1));
        if (!q) {
            d.cur = d.end;
            return tok;
        }
        inner = p + 1;
        innerend = q;
        d.cur = q + 1;
    } else if (*p == '`' && p + 1 < d.end && p[1] == '"') {
        // Compound quotes may nest, so the end is where the depth returns to 0. Both outer marks
        // are two bytes long and are stripped below, while inner ones stay in the token.
        int depth = 0;
        const char* q = p;
        while (q + 1 < d.end) {
            if (q[0] == '`' && q[1] == '"') {
                ++depth;
                q += 2;
            } else if (q[0] == '"' && q[1] == '\'') {
                --depth;
                q += 2;
                if (depth == 0)
                    break;
            } else {
                ++q;
            }
        }
        if (depth != 0) {
            d.cur = d.end;
            return tok;
        }
        inner = p + 2;
        innerend = q - 2;
        d.cur = q;
    }
    if (inner) {
        int n = static_cast<int>(innerend - inner);
        // The leading mark and the final zero have to fit too, so quoted text may have at most 253
        // bytes.
        if (n + 1 >= 255) {
            d.cur = d.end;
            return tok;
        }
        // The leading quote marks the token as quoted. A quoted ":" therefore never passes for the
        // delimiter, nor an empty quoted string for the end of the arguments.
        tok[0] = '"';
        std::memcpy(tok + 1, inner, n);
        tok[n + 1] = 0;
        return tok;
    }
    if (delim != ' ' && *p == delim) {
        tok[0] = delim;
        tok[1] = 0;
        d.cur = p + 1;
        return tok;
    }
    const char* q = p;
    // The delimiter is left for the next call: "on:text" gives "on", then ":", and then d.cur
    // stands at "text".
    while (q < d.end && !isblank1(*q) && *q != delim)
        ++q;
    int n = static_cast<int>(q - p);
    if (n >= 255) {
        d.cur = d.end;
        return tok;
    }
    std::memcpy(tok, p, n);
    tok[n] = 0;
    d.cur = q;
    return tok;
}

const char* qtx_argrest(qtx_dir& d)
{
    while (d.cur < d.end && isblank1(*d.cur))
        ++d.cur;
    const char* start = d.cur;
    // A trial read, which tells an empty or quoted argument from a plain one. For a plain one the
    // position is put back and everything up to the next colon is taken, inner blanks included.
    const char* tok = qtx_argtoken(d, ':');
    if (!*tok)
        return tok;
    if (tok[0] == '"')
        return tok + 1;
    d.cur = start;
    const char* q = start;
    while (q < d.end && *q != ':')
        ++q;
    int n = static_cast<int>(q - start);
    char* out = d.ctx->argtok;
    if (n >= 255) {
        d.cur = d.end;
        out[0] = 0;
        return out;
    }
    std::memcpy(out, start, n);
    out[n] = 0;
    d.cur = q;
    return out;
}

bool qtx_parseuint(const char* s, int* out)
{
    long v = 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9')
            return false;
        v = v * 10 + (*s - '0');
        // Clamped at every digit, so a long number ends at 1000000 instead of overflowing. An
        // empty string is accepted and gives 0.
        if (v > 1000000)
            v = 1000000;
    }
    *out = static_cast<int>(v);
    return true;
}

bool qtx_parseint(const char* s, int* out)
{
    int sign = 1;
    if (*s == '+' || *s == '-') {
        if (*s == '-')
            sign = -1;
        ++s;
    }
    int v;
    if (!qtx_parseuint(s, &v))
        return false;
    *out = sign * v;
    return true;
}

// ---- Dispatch ---------------------------------------------------------------

int qtx_directive(qtx_context* ctx, const char* start, const char* end)
{
    const char* p = start;
    while (p < end && isblank1(*p))
        ++p;
    if (p == end)
        return 1;
    const char* n0 = p;
    while (p < end && !isblank1(*p) && *p != ':')
        ++p;
    int nlen = static_cast<int>(p - n0);
    // The limit includes a leading "?", and leaves room for the name and its final zero in the 16
    // bytes below.
    if (nlen < 1 || nlen > 13)
        return 1;
    bool query = n0[0] == '?';
    if (query) {
        ++n0;
        --nlen;
        if (nlen == 0)
            return 1;
    }
    char name[16];
    std::memcpy(name, n0, nlen);
    name[nlen] = 0;
    qtx_dir d{ctx, p, end};
    // The groups are asked in turn until one returns something other than -1. dir_style and
    // dir_misc compare the name before they read an argument, so d is still at its start when they
    // pass it on.
    int r = dir_style(ctx, d, name);
    if (r < 0)
        r = dir_misc(ctx, d, name);
    if (r < 0)
        r = qtx_dir_paragraph(ctx, d, name);
    if (r < 0)
        r = qtx_dir_layout(ctx, d, name);
    if (r < 0)
        r = qtx_dir_char(ctx, d, name);
    if (r < 0)
        r = qtx_dir_link(ctx, d, name);
    if (r < 0)
        r = qtx_dir_syntax(ctx, d, name);
    if (r >= 0)
        return r;
    if (!query)
        return 1;
    // An unknown name with a leading "?" is not shown literally: "{?newname 3:text}" renders only
    // "text", and without a colon nothing at all.
    for (;;) {
        const char* tok = qtx_argtoken(d, ':');
        if (!*tok)
            return 0;
        if (std::strcmp(tok, ":") == 0) {
            qtx_rendertext(ctx, d.cur, qtx_dirrest(d));
            return 0;
        }
    }
}

// ---- Modes ------------------------------------------------------------------

void qtx_endmode(qtx_context* ctx)
{
    switch (ctx->mode) {
    case QTX_MODE_ASIS:
        if (!ctx->fresh)
            qtx_endline(ctx);
        break;
    case QTX_MODE_LINE:
        // A piece ending in a newline is never held, so this forces an unfinished directive out
        // instead of letting it pass into the next mode.
        if (ctx->heldlen > 0)
            qtx_rendertext(ctx, "\n", 1);
        if (!ctx->fresh)
            qtx_endline(ctx);
        break;
    case QTX_MODE_PARA:
        if (ctx->heldlen > 0)
            qtx_rendertext(ctx, "\n", 1);
        qtx_para_placepending(ctx);
        if (!ctx->fresh)
            qtx_endline(ctx);
        // A paragraph still at its start leaves one line without indents.
        if (ctx->para_start) {
            ctx->next_indent = 0;
            ctx->cont_indent = 0;
            qtx_startline(ctx, false);
            qtx_endline(ctx);
        }
        // Undoes changes made to the line size within the paragraph; qtx_setmode saved the value
        // on entry.
        ctx->linesize = ctx->saved_linesize;
        break;
    case QTX_MODE_OLDHELP: qtx_oldhelp_endmode(ctx); break;
    default: break;
    }
}

void qtx_setmode(qtx_context* ctx, int m)
{
    int old = ctx->mode;
    // Read before qtx_endmode runs, since closing the paragraph may change it.
    bool old_pstart = ctx->para_start != 0;
    // The old mode is closed while ctx->mode still names it, because qtx_endmode and the rendering
    // it starts go by that value.
    if (old != QTX_MODE_NONE) {
        qtx_endmode(ctx);
        qtx_linkclose(ctx);
    }
    ctx->nl_ends_line = 1;
    ctx->headermatch = 0;
    // This is why render_pass returns after a switch without lowering the depth itself.
    ctx->depth = 0;
    if (m == QTX_MODE_PARA) {
        ctx->sent_flag = 1;
        ctx->sent_blanks = 2;
        ctx->sent_style = ctx->style;
        ctx->saved_linesize = ctx->linesize;
        ctx->wordlen = 0;
        ctx->para_start = 1;
        ctx->ended_nl = 0;
        ctx->para_lines = 0;
        ctx->wordflag = 0;
    } else if (m == QTX_MODE_LINE) {
        // After a paragraph that had text, the newline that follows its end is swallowed once by
        // render_pass.
        ctx->skip_next_nl = (old == QTX_MODE_PARA && !old_pstart) ? 1 : 0;
    } else if (m == QTX_MODE_OLDHELP) {
        ctx->style = 2;
    }
    ctx->mode = m;
    ctx->skip_lead_nl = 1;
    ctx->modeswitches++;
    qtx_startline(ctx, false);
}

// The old help format: line-oriented markup without braces.  "^text^"
// highlights, "@link@" makes a link, "." alone is an empty line and ".-" a rule.
#include <cstring>
#include <string>

#include "qtx_impl.h"

namespace {

bool blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// Declared ahead because the calls form a cycle: interpret_span hands link marks to parse_link,
// that calls draw_link, and draw_link interprets the visible text as a span again, so highlighting
// works inside a link.
void interpret_span(qtx_context* ctx, const char* s, const char* e);

struct oldlink {
    const char* word;
    int kind;
    int rule;  // 0 required, 1 must be empty, 2 whole part (http)
};
// Words are compared whole and with case, and a word that is not listed makes parse_link fail.
const oldlink kOldLinks[] = {
    {"http", 9, 2},      {"browser", 9, 0},   {"web", 9, 0},      {"search", 14, 0}, {"back", 11, 1},
    {"net", 15, 0},      {"netfrom", 4, 1},   {"nsdialog", 3, 1}, {"sdialog", 5, 1}, {"ado", 16, 0},
    {"adosearch", 1, 1}, {"cdialog", 2, 1},   {"vdialog", 7, 1},  {"update", 17, 0}, {"adorm", 10, 0},
    {"rnethelp", 18, 0}, {"updatebox", 6, 1},
};

// Draws a link; false when it is no link.
bool draw_link(qtx_context* ctx, int kind, const char* c0, const char* c1, const char* t0, const char* t1)
{
    // Only leading blanks are dropped, from the command and from the visible text; trailing ones
    // stay part of both.
    while (c0 < c1 && *c0 == ' ')
        ++c0;
    while (t0 < t1 && *t0 == ' ')
        ++t0;
    // qtx_linkopen stores the length with its final zero in one byte, so 254 characters are the
    // longest command that fits.
    if (c1 - c0 > 254)
        return false;
    if (t0 == t1)
        return false;
    // Links do not nest: with one already open the inner one is refused, and the caller prints its
    // source text instead.
    if (ctx->linkstate == 2)
        return false;
    char cmd[256];
    std::memcpy(cmd, c0, c1 - c0);
    cmd[c1 - c0] = 0;
    if (qtx_linkopen(ctx, kind, cmd))
        return false;
    // qtx_linkopen only makes the table entry. The state must be 2 before any text is added, or a
    // line break inside the text would not carry the link over to the next line.
    ctx->linkstate = 2;
    // Only the class bits are swapped and put back; the other style bits pass through, including
    // changes made while the text is drawn.
    std::uint8_t saved = ctx->style & QTX_CLASSMASK;
    ctx->style = static_cast<std::uint8_t>((ctx->style & ~QTX_CLASSMASK) | QTX_LINK);
    interpret_span(ctx, t0, t1);
    ctx->style = static_cast<std::uint8_t>((ctx->style & ~QTX_CLASSMASK) | saved);
    qtx_linkclose(ctx);
    return true;
}

// An empty span counts as blank, which is how "back:!Go" meets the rule that its argument must be
// empty.
bool is_blank_span(const char* a, const char* b)
{
    for (; a < b; ++a)
        if (*a != ' ')
            return false;
    return true;
}

// Splits the inside of "@...@" at the first '!': the command stands before it, the visible text
// after it. For "net:foo!Foo page" the word is "net", the kind 15, the command "foo" and the text
// "Foo page". A false result means nothing was drawn.
bool parse_link(qtx_context* ctx, const char* s, const char* e)
{
    const char* bang = static_cast<const char*>(std::memchr(s, '!', e - s));
    // Without '!' the whole text is both command and visible text, and of the prefixes only
    // "http:" is looked at; "search:foo" alone therefore gets kind 12.
    if (!bang) {
        int kind = (e - s >= 5 && std::memcmp(s, "http:", 5) == 0) ? 9 : 12;
        return draw_link(ctx, kind, s, e, s, e);
    }
    // The search stops at the '!', so a colon in the visible text never makes a command word.
    const char* colon = static_cast<const char*>(std::memchr(s, ':', bang - s));
    if (!colon)
        return draw_link(ctx, 12, s, bang, bang + 1, e);
    int wl = static_cast<int>(colon - s);
    if (wl < 1 || wl > 13)
        return false;
    std::string word(s, wl);
    for (const auto& l : kOldLinks) {
        if (word != l.word)
            continue;
        // The command keeps its "http:" prefix here; in the other cases only what follows the
        // colon is passed on.
        if (l.rule == 2)
            return draw_link(ctx, l.kind, s, bang, bang + 1, e);
        bool blank = is_blank_span(colon + 1, bang);
        if (l.rule == 0 && blank)
            return false;
        if (l.rule == 1 && !blank)
            return false;
        return draw_link(ctx, l.kind, colon + 1, bang, bang + 1, e);
    }
    return false;
}

// Finds the first mark, prints what precedes it, handles the marked part and goes on behind the
// closing mark. A highlighted part is interpreted recursively, so links inside it work too.
void interpret_span(qtx_context* ctx, const char* p, const char* e)
{
    while (p < e) {
        const char* o = nullptr;
        // The last character is not tested, since a mark there can have no partner and is plain
        // text.
        for (const char* q = p; q + 1 < e; ++q) {
            if (*q == '^' || *q == '@') {
                o = q;
                break;
            }
        }
        if (!o) {
            qtx_addtabbed(ctx, p, e);
            return;
        }
        char m = *o;
        const char* q = o + 1;
        // A mark directly followed by itself is the escape for one literal mark, so the search for
        // a partner is skipped and q stays on the second one.
        if (*q != m) {
            while (q < e) {
                if (*q == m) {
                    // A doubled mark inside the part does not close it; both characters stay in
                    // the part, and the recursive call reduces them to one.
                    if (q + 1 < e && q[1] == m) {
                        q += 2;
                        continue;
                    }
                    break;
                }
                ++q;
            }
        }
        // With no closing mark the whole rest is printed as it stands, later marks included: "a^b
        // @c@" comes out unchanged.
        if (q >= e) {
            qtx_addtabbed(ctx, p, e);
            return;
        }
        qtx_addtabbed(ctx, p, o);
        const char* i0 = o + 1;
        const char* i1 = q;
        if (i0 == i1) {
            qtx_addtext(ctx, o, o + 1);
        } else if (m == '^') {
            std::uint8_t saved = ctx->style & QTX_CLASSMASK;
            ctx->style = static_cast<std::uint8_t>((ctx->style & ~QTX_CLASSMASK) | QTX_HILITE);
            interpret_span(ctx, i0, i1);
            ctx->style = static_cast<std::uint8_t>((ctx->style & ~QTX_CLASSMASK) | saved);
        } else if (!parse_link(ctx, i0, i1)) {
            // A refused link is printed with both its '@' marks.
            qtx_addtabbed(ctx, o, q + 1);
        }
        p = q + 1;
    }
}

// One complete line of old help text.
void interpret_line(qtx_context* ctx, const char* s, int n)
{
    const char* e = s + n;
    if (n >= 1 && s[0] == '.') {
        const char* p = s + 1;
        while (p < e && blank_or_tab(*p))
            ++p;
        if (p == e)
            return;  // an empty line
        // Blanks may stand around the '-', but any other character after it makes the line
        // ordinary text, so ".-x" is printed as written.
        if (*p == '-') {
            ++p;
            while (p < e && blank_or_tab(*p))
                ++p;
            if (p == e) {
                // The rule fills what is left of the line; qtx_setlinesize allows at most 255
                // columns, so buf is large enough.
                int k = ctx->linesize - ctx->textlen;
                if (k > 0) {
                    char buf[256];
                    std::memset(buf, '-', k);
                    std::uint8_t saved = ctx->style;
                    ctx->style |= QTX_LINEDRAW;
                    qtx_addtext(ctx, buf, buf + k);
                    ctx->style = saved;
                }
                return;
            }
        }
    }
    interpret_span(ctx, s, e);
}

void end_line(qtx_context* ctx)
{
    qtx_endline(ctx);
    qtx_startline(ctx, false);
}

}  // namespace

// Text may arrive in pieces of any size. Characters collect in held until their newline comes,
// because marks can only be paired on a complete line; an unfinished line waits for the next call
// or for qtx_oldhelp_endmode.
void qtx_oldhelp_render(qtx_context* ctx, const char* s, int len)
{
    if (ctx->skip_lead_nl) {
        // The flag is spent by this call whether or not a newline is there, and at most one
        // newline is dropped.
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
        while (p < stop) {
            int room = 1023 - ctx->heldlen;
            // Reached only when more characters of the same line follow. A line of 1023 characters
            // stays whole, while one of 1024 is shown as 1023 and 1, and marks on different sides
            // of the cut do not pair.
            if (room == 0) {
                interpret_line(ctx, ctx->held, ctx->heldlen);
                ctx->heldlen = 0;
                end_line(ctx);
                continue;
            }
            int k = static_cast<int>(stop - p) < room ? static_cast<int>(stop - p) : room;
            std::memcpy(ctx->held + ctx->heldlen, p, k);
            ctx->heldlen += k;
            p += k;
        }
        if (!nl)
            break;
        char line[1024];
        int n = ctx->heldlen;
        std::memcpy(line, ctx->held, n);
        // The held text is copied out and the count cleared first, so the buffer is already empty
        // while the line is interpreted and the sinks are called.
        ctx->heldlen = 0;
        interpret_line(ctx, line, n);
        end_line(ctx);
        p = nl + 1;
    }
}

void qtx_oldhelp_endmode(qtx_context* ctx)
{
    if (ctx->heldlen > 0) {
        char line[1024];
        int n = ctx->heldlen;
        std::memcpy(line, ctx->held, n);
        ctx->heldlen = 0;
        interpret_line(ctx, line, n);
        end_line(ctx);
    }
    // end_line leaves a fresh line behind, so this ends only a line that already has text on it.
    if (!ctx->fresh)
        qtx_endline(ctx);
}

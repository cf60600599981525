// Link directives: a piece of displayed text tied to a command text and a
// link kind, recorded in the link table of the line being built.
#include <cstring>

#include "qtx_impl.h"

namespace {

// Whether a directive must have an argument, must not have one, or may do either.
enum arg_rule { REQUIRED, EMPTY, OPTIONAL };

struct link_directive {
    const char* name;
    int kind;  // 0: the context's command-link kind
    arg_rule rule;
    bool bold;
};

// Seven kinds have two spellings, such as help_d and cdialog for 2, and the two rows must keep the
// same kind.
const link_directive kLinks[] = {
    {"help", 12, REQUIRED, false},     {"helpb", 12, REQUIRED, true},   {"help_d", 2, EMPTY, false},
    {"view", 19, REQUIRED, false},     {"view_d", 7, EMPTY, false},     {"search", 14, REQUIRED, false},
    {"search_d", 5, EMPTY, false},     {"net", 15, REQUIRED, false},    {"net_d", 3, EMPTY, false},
    {"netfrom_d", 4, EMPTY, false},    {"news", 20, EMPTY, false},      {"ado", 16, REQUIRED, false},
    {"ado_d", 1, EMPTY, false},        {"adorm", 10, REQUIRED, false},  {"update", 17, OPTIONAL, false},
    {"update_d", 6, EMPTY, false},     {"back", 11, EMPTY, false},      {"browse", 9, REQUIRED, false},
    {"clearmore", 8, EMPTY, false},    {"dialog", 23, REQUIRED, false}, {"zanto", 0, REQUIRED, false},
    {"rnethelp", 18, REQUIRED, false}, {"cdialog", 2, EMPTY, false},    {"vdialog", 7, EMPTY, false},
    {"sdialog", 5, EMPTY, false},      {"nsdialog", 3, EMPTY, false},   {"nfdialog", 4, EMPTY, false},
    {"asdialog", 1, EMPTY, false},     {"ufdialog", 6, EMPTY, false},
};

bool all_blank(const char* s, int n)
{
    for (int i = 0; i < n; ++i)
        if (s[i] != ' ')
            return false;
    return true;
}

}  // namespace

// Returns -1 for a name that is no link, 1 when the link is refused and 0 when it is rendered.
int qtx_dir_link(qtx_context* ctx, qtx_dir& d, const char* name)
{
    const link_directive* ld = nullptr;
    for (const auto& l : kLinks)
        if (std::strcmp(name, l.name) == 0)
            ld = &l;
    if (!ld)
        return -1;
    // A set wordflag marks a link whose text has ended but whose last word is still pending, so a
    // new link may follow it.
    if (ctx->linkstate == 2 && !ctx->wordflag)
        return 1;  // links do not nest

    const char* rest = qtx_argrest(d);
    std::strcpy(ctx->linkarg, rest);
    bool empty = ctx->linkarg[0] == 0;
    if (ld->rule == REQUIRED && empty)
        return 1;
    if (ld->rule == EMPTY && !empty)
        return 1;

    const char* tok = qtx_argtoken(d, ':');
    const char* text;
    int len;
    bool colon;
    if (!*tok) {
        text = ctx->linkarg;
        len = static_cast<int>(std::strlen(ctx->linkarg));
        colon = false;
        // Without a colon the argument is shown as the text, so `back`, which takes no argument,
        // is refused unless a colon and text follow.
        if (len == 0)
            return 1;
    } else if (std::strcmp(tok, ":") == 0) {
        text = d.cur;
        len = qtx_dirrest(d);
        colon = true;
    } else {
        return 1;
    }
    if (len == 0 || all_blank(text, len))
        return 1;

    // The displayed text of a link without a colon is the argument, which the
    // next rendering may overwrite: keep a copy.
    char own[256];
    if (!colon) {
        std::memcpy(own, text, len);
        text = own;
    }
    if (ctx->mode == QTX_MODE_PARA)
        qtx_para_join(ctx, colon ? qtx_firstword(text, len) : 0);
    // This comes after the join because a link still open on its last word passed the first test;
    // unless the state is back to 1 by now, the new link is refused.
    if (ctx->linkstate != 1)
        return 1;
    int kind = ld->kind ? ld->kind : ctx->cmdlink_kind;
    if (qtx_linkopen(ctx, kind, ctx->linkarg))
        return 1;
    // Set before the text is rendered, so that a link directive inside it meets the nesting test
    // above.
    ctx->linkstate = 2;

    std::uint8_t saved = ctx->style;
    ctx->style = static_cast<std::uint8_t>((ctx->style & ~QTX_CLASSMASK) | QTX_LINK);
    if (ld->bold)
        ctx->style = static_cast<std::uint8_t>((ctx->style & ~QTX_FONTMASK) | QTX_BOLD);
    qtx_rendertext(ctx, text, len);
    // Class and font alone go back to their saved values; another style bit changed by the text,
    // such as underlining, stays changed.
    ctx->style = static_cast<std::uint8_t>((ctx->style & ~(QTX_CLASSMASK | QTX_FONTMASK)) |
                                           (saved & (QTX_CLASSMASK | QTX_FONTMASK)));
    // In a paragraph the last word may not be on the line yet, so the link stays open and wordflag
    // records that; otherwise it closes here.
    if (ctx->mode == QTX_MODE_PARA && ctx->wordlen > 0) {
        ctx->wordflag = 1;
    } else {
        qtx_linkclose(ctx);
    }
    return 0;
}

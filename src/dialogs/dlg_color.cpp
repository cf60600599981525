// The colour button `d_color`: an owner-drawn button showing its colour as a
// swatch; a click opens the colour chooser and a choice becomes `value`
// ("r g b") and runs `onchange`.  The chooser starts from the one table of
// sixteen custom colours, so colours the user adds there persist between
// uses.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "dlg_controls.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/core/lex.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/data/command_record.h"

// One table serves every colour button: dlg_color_clicked copies it into the chooser and back
// again.
std::uint32_t dlg_customcolours[16] = {};

namespace {

constexpr unsigned kRgbInit = 0x1;  // the chooser starts from the given colour

// Packs red into the high byte for the drawing calls: 255 128 0 gives 0xFF8000. Each component
// must lie in 0 to 255, or it would spill into its neighbour's byte; dlg_parsecolour ensures this
// for the swatch.
std::uint32_t to_rgb(const int c[3])
{
    return static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 |
           static_cast<std::uint32_t>(c[2]);
}

std::string colour_text(int r, int g, int b)
{
    // Components may come unclamped from cpic_setrgb. Three ints of up to 11 characters, two
    // blanks and the terminator need 36 bytes, so nothing is cut.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d %d %d", r, g, b);
    return buf;
}

// The colour `value` of a control, false when it is none.
bool value_colour(cls_h obj, int c[3])
{
    const char* v = dlgc_str(obj, "value");
    return v && dlg_parsecolour(v, c);
}

// Invalidates and then updates, so the new colour shows at once rather than at the next paint
// message. Without a live window it does nothing, which lets `setvalue` store a colour all the
// same.
void repaint(pal_hwnd h)
{
    if (!h || !pal_iswindow(h))
        return;
    pal_invalidaterect(h, nullptr, true);
    pal_updatewindow(h);
}

// setvalue: three components; one that is not an integer from 0 to 255 is
// reported under `set debug` and stored as read (0 when it is no integer).
int cpic_setrgb()
{
    const cls_h cur = cls_current();
    const cls_h m = cur ? cls_member(cur, "value") : CLS_NULL;
    if (!m)
        return dlgc_fail("cpic_setrgb value not found", 111);
    int c[3] = {0, 0, 0};
    const char* names[3] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        const std::string t = tok_next(tok_delims_std);
        if (t.empty() || lex_atoi(t.c_str(), &c[i]) != 0) {
            // Clears whatever the failed conversion may have left, so the stored component is 0.
            c[i] = 0;
            dlg_debug(std::string("cpic_setrgb ") + names[i] + " value invalid");
        } else if (c[i] < 0 || c[i] > 255) {
            dlg_debug(std::string("cpic_setrgb ") + names[i] + " value invalid");
        }
    }
    // The value is stored before the repaint, because dlg_color_paint reads the colour back from
    // `value`. A component out of range, as in "300 0 5", makes dlg_parsecolour refuse the text;
    // the button then draws only its frame and a click opens no chooser.
    if (const int rc = cls_setstr(dlg_deref(m), colour_text(c[0], c[1], c[2]).c_str()))
        return rc;
    repaint(dlgc_curwindow("cwnd"));
    return 0;
}

constexpr dlg_native kColor[] = {
    {"disable", dlgc_disable},        {"enable", dlgc_enable},   {"hide", dlgc_hide},
    {"setposition", ctl_setposition}, {"setvalue", cpic_setrgb}, {"show", dlgc_show},
};

}  // namespace

bool dlg_parsecolour(const std::string& text, int rgb[3])
{
    // Eleven characters hold the longest colour, "255 255 255"; text beyond them is ignored.
    const std::string head = text.substr(0, 11);
    const std::size_t b1 = head.find(' ');
    // A missing first blank carries over into b2, so the one test below covers both blanks.
    const std::size_t b2 = b1 == std::string::npos ? b1 : head.find(' ', b1 + 1);
    if (b2 == std::string::npos)
        return false;
    const std::string parts[3] = {head.substr(0, b1), head.substr(b1 + 1, b2 - b1 - 1), head.substr(b2 + 1)};
    for (int i = 0; i < 3; ++i) {
        int v = 0;
        // Two blanks in a row leave an empty part, which is refused. Components are written as
        // they pass, so "10 20 300" returns false with rgb[0] and rgb[1] already changed; use rgb
        // only after true.
        if (parts[i].empty() || lex_atoi(parts[i].c_str(), &v) != 0 || v < 0 || v > 255)
            return false;
        rgb[i] = v;
    }
    return true;
}

bool dlg_color_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_sizedpos(control, pos, 20))
        return false;
    const pal_hwnd h = pal_createwindow(0, PAL_BUTTON, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, pos[0],
                                        pos[1], pos[2], pos[3], page, static_cast<std::uint32_t>(id));
    if (!h || !dlgc_attach(h, control, "cwnd", dlgc_sharedproc_keys))
        return false;
    dlg_applycreatedstate(control, {h});
    repaint(h);
    return true;
}

void dlg_color_paint(const ctl_info& info, pal_hwnd canvas, const pal_rect& rect, bool pressed)
{
    const std::uint32_t light = pal_getsyscolor(COLOR_BTNHIGHLIGHT), dark = pal_getsyscolor(COLOR_BTNSHADOW);
    // Swapping the light and dark edges makes the pressed button look sunken.
    const std::uint32_t topleft = pressed ? dark : light, bottomright = pressed ? light : dark;
    pal_draw_line(canvas, rect.left, rect.top, rect.right - 1, rect.top, topleft);
    pal_draw_line(canvas, rect.left, rect.top, rect.left, rect.bottom - 1, topleft);
    pal_draw_line(canvas, rect.left, rect.bottom - 1, rect.right - 1, rect.bottom - 1, bottomright);
    pal_draw_line(canvas, rect.right - 1, rect.top, rect.right - 1, rect.bottom - 1, bottomright);
    pal_rect inner{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
    int c[3];
    // Without a valid colour only the frame is drawn, and c stays unset.
    if (!value_colour(info.cck, c))
        return;
    // The pressed swatch moves one pixel right and down: in an 80 by 20 button from 2,2,78,18 to
    // 3,3,79,19. The face colour is filled in first, to cover the row and column it leaves.
    if (pressed) {
        pal_draw_fill(canvas, inner, pal_getsyscolor(COLOR_BTNFACE));
        inner = {inner.left + 1, inner.top + 1, inner.right + 1, inner.bottom + 1};
    }
    pal_draw_fill(canvas, inner, to_rgb(c));
}

void dlg_color_clicked(const ctl_info& info)
{
    const cls_h onchange = info.cck ? cls_member(info.cck, "onchange") : CLS_NULL;
    // An `onchange` that is not a string stops the click before the chooser opens; a missing one
    // still lets the colour change.
    if (onchange && dlg_typeof(onchange) != CLS_STRING)
        return;
    int c[3];
    if (!value_colour(info.cck, c))
        return;
    pal_choosecolor cc;
    cc.owner = info.hc;
    // The chooser keeps red in the low byte, the reverse of to_rgb: 255 128 0 becomes 0x0080FF
    // here.
    cc.rgb = static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 |
             static_cast<std::uint32_t>(c[0]);
    cc.flags = kRgbInit;
    std::copy(std::begin(dlg_customcolours), std::end(dlg_customcolours), cc.custom);
    const bool chosen = pal_choosecolordlg(cc);
    // Copied back before the test of the choice, so custom colours survive a cancelled chooser
    // too.
    std::copy(std::begin(cc.custom), std::end(cc.custom), dlg_customcolours);
    if (!chosen)
        return;
    const int r = static_cast<int>(cc.rgb & 0xFF), g = static_cast<int>(cc.rgb >> 8 & 0xFF),
              b = static_cast<int>(cc.rgb >> 16 & 0xFF);
    // The value is set first, so that both the repaint and the `onchange` action see the new
    // colour.
    dlg_setmemberstr(info.cck, "value", colour_text(r, g, b).c_str());
    repaint(info.hc);
    const char* text = onchange ? cls_getstr(dlg_deref(onchange)) : "";
    handle_message(info, text ? text : "");
}

void dlg_color_install()
{
    // Script calls on a `d_color` object find their function by name in kColor.
    cls_native_register("d_color", [](const char* m) { return dlg_findnative(kColor, m); });
}

// Visual styles and the small picture buttons (Reset, Help, Find).
//
// This platform has no visual-styles library: the library is never loaded,
// the wrappers give their neutral values (no theme data, 50 for a drawing
// that did not happen) and every control is drawn the classic way.  The
// user's `xptheme` choice is still kept in the preferences.
#include <cstdint>
#include <cstring>
#include <set>

#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

// Results of the wrappers when the library or the function is missing.
constexpr long THEME_MISSING = 50;

// The pictures: 16 x 16 glyphs, '#' for ink.
const char* const GLYPH_RESET[16] = {"................", ".....######.....", "...##......##...", "..#..........#..",
                                     ".#...#####....#.", ".#...#....#...#.", "#....#....#....#", "#....#####.....#",
                                     "#....#..#......#", "#....#...#.....#", ".#...#....#...#.", ".#...#.....#..#.",
                                     "..#..........#..", "...##......##...", ".....######.....", "................"};
const char* const GLYPH_HELP[16] = {"................", ".....######.....", "...##......##...", "..#...####...#..",
                                    ".#...#....#...#.", ".#........#...#.", "#........#.....#", "#.......#......#",
                                    "#.......#......#", "#..............#", ".#.......#....#.", ".#.......#....#.",
                                    "..#..........#..", "...##......##...", ".....######.....", "................"};
const char* const GLYPH_FIND[16] = {"................", "..###......###..", "..###......###..", ".#####....#####.",
                                    ".#####....#####.", "################", "######.##.######", "######.##.######",
                                    "################", "#####......#####", "#...#......#...#", "#...#......#...#",
                                    "#...#......#...#", "#####......#####", ".###........###.", "................"};

struct picture {
    int btnid;
    const char* name;
    int themed, classic;  // the resources of the two drawings
    int dx, dy;           // where the picture sits on the face
    const char* const* glyph;
};

constexpr picture PICTURES[] = {
    {4, "reset", 114, 109, 2, 2, GLYPH_RESET},
    {5, "help", 113, 110, 2, 2, GLYPH_HELP},
    {7, "find", 112, 111, 3, 3, GLYPH_FIND},
};

const picture* picture_of(int btnid)
{
    for (const auto& p : PICTURES)
        if (p.btnid == btnid)
            return &p;
    return nullptr;
}

// Loaded bitmaps: a handle is the resource number under a tag, so that a
// stray number is never taken for a bitmap.
constexpr pal_lparam BITMAP_TAG = 0x5A420000;
std::set<pal_lparam> loaded_bitmaps;

const picture* picture_of_resource(int resource)
{
    for (const auto& p : PICTURES)
        if (p.themed == resource || p.classic == resource)
            return &p;
    return nullptr;
}

}  // namespace

bool win_themeload()
{
    // The library is loaded only where visual styles exist: never here.
    return false;
}

void win_themefree() {}

void* win_openthemedata(pal_hwnd, const wchar_t*) { return nullptr; }

long win_closethemedata(void*) { return THEME_MISSING; }

long win_drawthemebackground(void*, pal_hwnd, int, int, const pal_rect*, const pal_rect*) { return THEME_MISSING; }

long win_getthemecolor(void*, int, int, int, std::uint32_t*) { return THEME_MISSING; }

void win_setthemeappprops(unsigned) {}

bool win_themeactive() { return false; }

const char* const* win_buttonglyph(int btnid)
{
    const picture* p = picture_of(btnid);
    return p ? p->glyph : nullptr;
}

const char* const* win_pictureglyph(const char* name)
{
    for (const auto& p : PICTURES)
        if (name && std::strcmp(p.name, name) == 0)
            return p.glyph;
    return nullptr;
}

pal_lparam win_loadbitmap(int resource)
{
    if (!picture_of_resource(resource))
        return 0;
    const pal_lparam h = BITMAP_TAG | resource;
    loaded_bitmaps.insert(h);
    return h;
}

void win_deletebitmap(pal_lparam bitmap) { loaded_bitmaps.erase(bitmap); }

const char* win_bitmapname(pal_lparam bitmap)
{
    if (!loaded_bitmaps.count(bitmap))
        return nullptr;
    const picture* p = picture_of_resource(static_cast<int>(bitmap & 0xFFFF));
    return p ? p->name : nullptr;
}

void win_drawbmpbutton(const pal_drawitem& item)
{
    const pal_hwnd c = item.canvas ? item.canvas : item.item;
    const int btnid = static_cast<int>(pal_getprop(item.item, "btnid"));
    pal_rect r = item.rect;
    void* theme = reinterpret_cast<void*>(pal_getprop(item.item, "xptheme"));
    bool drawn = false;
    if (theme) {
        // Pressed 3, hot 2, default 5, normal 1.
        const int state = (item.state & ODS_SELECTED)             ? 3
                          : pal_getprop(item.item, "ismouseover") ? 2
                          : (item.state & ODS_FOCUS)              ? 5
                                                                  : 1;
        drawn = win_drawthemebackground(theme, c, 1, state, &r, nullptr) == 0;
    }
    if (!drawn) {
        if (item.state & ODS_FOCUS) {
            pal_draw_frame(c, r, 0x000000);
            r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        }
        pal_draw_fill(c, r, pal_getsyscolor(COLOR_BTNFACE));
        if (item.state & ODS_SELECTED) {
            pal_draw_frame(c, r, pal_getsyscolor(COLOR_BTNSHADOW));
        } else {
            // The raised frame: light above and left, shadow below and right;
            // hot while the pointer is over it.
            const std::uint32_t light = pal_getsyscolor(COLOR_BTNHIGHLIGHT);
            const std::uint32_t dark =
                pal_getprop(item.item, "ismouseover") ? 0x000000 : pal_getsyscolor(COLOR_BTNSHADOW);
            pal_draw_line(c, r.left, r.top, r.right - 1, r.top, light);
            pal_draw_line(c, r.left, r.top, r.left, r.bottom - 1, light);
            pal_draw_line(c, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, dark);
            pal_draw_line(c, r.right - 1, r.top, r.right - 1, r.bottom - 1, dark);
        }
        if ((item.state & ODS_FOCUS) && !(item.state & ODS_NOFOCUSRECT))
            pal_draw_focus(c, {item.rect.left + 3, item.rect.top + 3, item.rect.right - 3, item.rect.bottom - 3});
    }
    // The picture is combined with the face so that its white leaves the face.
    if (const picture* p = picture_of(btnid))
        pal_draw_picture(c, p->name, item.rect.left + p->dx, item.rect.top + p->dy, item.rect, 1);
}

pal_lresult win_bmpbuttonproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    auto old = reinterpret_cast<pal_wndproc>(pal_getprop(hwnd, "wndproc"));
    if (!old)
        return 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: {
        // A click brings the button's window to the top of the desk first.
        const pal_hwnd parent = pal_getparent(hwnd);
        if (parent && win_state.desk && pal_getparent(parent) == win_state.desk &&
            pal_gettopwindow(win_state.desk) != parent) {
            pal_bringwindowtotop(parent);
            pal_setfocus(parent);
        }
        break;
    }
    case WM_MOUSEMOVE:
        if (!pal_getprop(hwnd, "ismouseover")) {
            pal_setprop(hwnd, "ismouseover", 1);
            pal_invalidaterect(hwnd, nullptr, false);
            pal_updatewindow(hwnd);
        }
        break;
    case WM_MOUSELEAVE:
        pal_removeprop(hwnd, "ismouseover");
        pal_invalidaterect(hwnd, nullptr, false);
        pal_updatewindow(hwnd);
        break;
    case WM_LBUTTONDBLCLK:
        // A double click counts as a second click: the press the system would
        // post is taken at once, so that the release that follows completes it.
        pal_callwindowproc(old, hwnd, WM_LBUTTONDOWN, wp, lp);
        return 0;
    case WM_THEMECHANGED:
        if (void* t = reinterpret_cast<void*>(pal_removeprop(hwnd, "xptheme")))
            win_closethemedata(t);
        if (win_state.themed) {
            if (void* t = win_openthemedata(hwnd, L"Button")) {
                pal_setprop(hwnd, "xptheme", reinterpret_cast<pal_lparam>(t));
                pal_invalidaterect(hwnd, nullptr, true);
                return 0;
            }
        }
        break;
    case WM_DESTROY:
        if (void* t = reinterpret_cast<void*>(pal_getprop(hwnd, "xptheme")))
            win_closethemedata(t);
        break;
    case WM_NCDESTROY: {
        for (const std::string& name : pal_propnames(hwnd))
            pal_removeprop(hwnd, name.c_str());
        return pal_callwindowproc(old, hwnd, msg, wp, lp);
    }
    default: break;
    }
    return pal_callwindowproc(old, hwnd, msg, wp, lp);
}

pal_hwnd win_makebmpbutton(pal_hwnd parent, int id, int btnid, int x, int y, int w, int h)
{
    const pal_hwnd b = pal_createwindow(0, PAL_BUTTON, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, y, w, h, parent,
                                        static_cast<std::uint32_t>(id));
    if (!b)
        return 0;
    pal_setprop(b, "btnid", btnid);
    const pal_wndproc old = pal_subclass(b, win_bmpbuttonproc);
    pal_setprop(b, "wndproc", reinterpret_cast<pal_lparam>(old));
    if (win_state.themed)
        if (void* t = win_openthemedata(b, L"Button"))
            pal_setprop(b, "xptheme", reinterpret_cast<pal_lparam>(t));
    return b;
}

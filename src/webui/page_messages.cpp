// Decoding the page's messages (see page_messages.h).  Each kind names its
// fields; numbers must be integers within the ranges a real page produces,
// texts are limited, and unknown kinds are refused.
#include "page_messages.h"

#include <nlohmann/json.hpp>

#include "page_text.h"
#include "ws_protocol.h"
#include "zanto/platform/plat_locale.h"

namespace {

using json = nlohmann::json;

inline constexpr long COORD = 1L << 20;  // pixels, rows and columns
// The page's size and a window's size and position, in pixels: held to a
// few times the largest screen, since the program allocates from them (a
// Graph window's bitmap is its size).
inline constexpr long SIZEMAX = 8192, POSMAX = 2 * SIZEMAX;
inline constexpr std::size_t TEXTCAP = 64 * 1024;

struct reader {
    const json& j;
    std::string& why;
    bool ok = true;

    bool fail(const char* field, const char* what)
    {
        if (ok)
            why = std::string(field) + ": " + what;
        ok = false;
        return false;
    }
    long num(const char* field, long lo, long hi)
    {
        const auto it = j.find(field);
        if (it == j.end() || !it->is_number_integer())
            return fail(field, "integer expected"), 0;
        const long long v = it->get<long long>();
        if (v < lo || v > hi)
            return fail(field, "out of range"), 0;
        return static_cast<long>(v);
    }
    long optnum(const char* field, long lo, long hi) { return j.contains(field) ? num(field, lo, hi) : 0; }
    bool flag(const char* field)
    {
        const auto it = j.find(field);
        if (it == j.end())
            return false;
        if (!it->is_boolean())
            return fail(field, "true or false expected");
        return it->get<bool>();
    }
    std::string str(const char* field, std::size_t cap = TEXTCAP)
    {
        const auto it = j.find(field);
        if (it == j.end() || !it->is_string())
            return fail(field, "text expected"), std::string();
        std::string s = it->get<std::string>();
        if (s.size() > cap)
            return fail(field, "too long"), std::string();
        return s;
    }
};

// The name of an action among names; false (with why) when it is none of them.
bool pick(reader& r, const char* field, const char* const* names, int n, int& out)
{
    const std::string a = r.str(field);
    if (!r.ok)
        return false;
    for (int i = 0; i < n; ++i)
        if (a == names[i])
            return out = i, true;
    return r.fail(field, "unknown action");
}

}  // namespace

bool page_decode(std::string_view bytes, page_msg& out, std::string& why)
{
    out = page_msg{};
    const json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "not a JSON object";
        return false;
    }
    reader r{j, why};
    const std::string t = r.str("t");
    if (!r.ok)
        return false;
    if (t == "screen") {
        out.kind = page_kind::screen;
        out.x = r.num("w", 1, SIZEMAX), out.y = r.num("h", 1, SIZEMAX);
        out.cw = r.num("cw", 1, 256), out.chh = r.num("ch", 1, 256);
        return r.ok;
    }
    // Input for the focus (a key, text, a paste) names no window: the
    // program delivers it to its focus when it takes it.
    const bool tofocus = (t == "in" || t == "paste") && !j.contains("w");
    out.w = tofocus ? 0 : static_cast<std::uint32_t>(r.num("w", 1, 0xffffffffL));
    if (!r.ok)
        return false;
    out.seq = static_cast<std::uint64_t>(r.optnum("seq", 0, 1L << 52));
    if (t == "key") {
        out.kind = page_kind::key;
        out.vk = r.num("vk", 1, 254);
        out.shift = r.flag("shift"), out.ctrl = r.flag("ctrl"), out.alt = r.flag("alt");
    } else if (t == "in") {
        out.kind = page_kind::input;
        out.vk = r.optnum("vk", 1, 254);
        out.ch = r.optnum("ch", 1, 0x10ffff);
        out.shift = r.flag("shift"), out.ctrl = r.flag("ctrl"), out.alt = r.flag("alt");
        if (j.contains("text"))
            out.text = r.str("text");
        if (r.ok && out.vk == 0 && out.ch == 0 && out.text.empty())
            return r.fail("vk", "a key, a character or text expected");
    } else if (t == "char") {
        out.kind = page_kind::chr;
        out.ch = r.num("ch", 1, 0x10ffff);
    } else if (t == "edit") {
        out.kind = page_kind::edit;
        out.text = r.str("text");
        out.s0 = r.num("s0", 0, static_cast<long>(TEXTCAP)), out.s1 = r.num("s1", 0, static_cast<long>(TEXTCAP));
        out.selonly = r.flag("sel");
        // The selection counts bytes of the page's UTF-8: as bytes of the
        // program's text below.
        out.s0 = web_latin1pos(out.text, out.s0), out.s1 = web_latin1pos(out.text, out.s1);
    } else if (t == "rect") {
        out.kind = page_kind::rect;
        out.x = r.num("x", -POSMAX, POSMAX), out.y = r.num("y", -POSMAX, POSMAX);
        out.cx = r.num("cx", 0, SIZEMAX), out.cy = r.num("cy", 0, SIZEMAX);
        out.sizing = r.flag("sizing");
        // The edge dragged: right (2), bottom (6) or the bottom-right corner (8, the default).
        out.code = j.contains("edge") ? r.num("edge", 1, 8) : 8;
    } else if (t == "mouse") {
        out.kind = page_kind::mouse;
        const std::string a = r.str("a");
        if (!r.ok)
            return false;
        if (a == "down")
            out.action = 0;
        else if (a == "move")
            out.action = 1;
        else if (a == "up")
            out.action = 2;
        else
            return r.fail("a", "down, move or up expected");
        out.row = r.num("row", 0, COORD), out.col = r.num("col", 0, COORD);
        out.shift = r.flag("shift"), out.left = r.flag("left"), out.middle = r.flag("middle");
    } else if (t == "wheel") {
        out.kind = page_kind::wheel;
        out.delta = r.num("delta", -32768, 32767);
    } else if (t == "scroll") {
        out.kind = page_kind::scroll;
        out.code = r.num("code", 0, 8), out.pos = r.num("pos", 0, 0xffff);
        out.action = r.flag("h") ? 1 : 0;  // the horizontal bar
    } else if (t == "syscmd") {
        out.kind = page_kind::syscmd;
        // Only the caption's buttons: minimise, maximise, restore, and a
        // dialog's close box (the bridge takes that for dialogs only).
        out.code = r.num("code", 0, 0xffff);
        if (r.ok && out.code != 0xF020 && out.code != 0xF030 && out.code != 0xF120 && out.code != 0xF060)
            return r.fail("code", "minimise, maximise, restore or close expected");
    } else if (t == "press") {
        // A press on a panel, before what the part pressed sends itself: on
        // its caption ("cap") or in its body.
        out.kind = page_kind::press;
        out.action = r.flag("cap") ? 1 : 0;
    } else if (t == "ctl") {
        out.kind = page_kind::ctl;
        static const char* const acts[] = {"click", "dblclick", "select", "dblselect", "updown", "focus"};
        if (!pick(r, "a", acts, 6, out.action))
            return false;
        out.pos = r.optnum("pos", -1, 1000000);
        out.delta = r.optnum("delta", -1000, 1000);
    } else if (t == "pmouse") {
        out.kind = page_kind::pmouse;
        static const char* const acts[] = {"down", "up", "dblclick", "move", "leave", "mdown", "mup", "rdown", "rup"};
        if (!pick(r, "a", acts, 9, out.action))
            return false;
        out.x = r.optnum("x", -COORD, COORD), out.y = r.optnum("y", -COORD, COORD);
        out.shift = r.flag("shift"), out.ctrl = r.flag("ctrl"), out.left = r.flag("left");
    } else if (t == "menu") {
        out.kind = page_kind::menu;
        static const char* const acts[] = {"open", "choose", "close"};
        if (!pick(r, "a", acts, 3, out.action))
            return false;
        if (out.action != menu_close)
            out.id = r.num("id", 1, 0xffffffffL);
    } else if (t == "answer") {
        // w is the request's id.
        out.kind = page_kind::answer;
        out.code = r.num("code", 0, 0xffff);
        out.pos = r.optnum("rgb", 0, 0xffffff);
        if (j.contains("text"))
            out.text = r.str("text");
        if (j.contains("size"))
            out.cx = r.num("size", 1, 400);
    } else if (t == "paste") {
        out.kind = page_kind::paste;
        if (j.contains("over"))
            out.cx = r.num("over", 1, 1L << 40);
        else
            out.text = r.str("text", WS_MESSAGECAP);
    } else if (t == "filedlg") {
        // w is the request's id.
        out.kind = page_kind::filedlg;
        static const char* const acts[] = {"folder", "filter", "ok", "cancel", "decline"};
        if (!pick(r, "a", acts, 5, out.action))
            return false;
        if (j.contains("text"))
            out.text = r.str("text", 4096);
        out.pos = r.optnum("filter", 1, 64);
        out.code = r.flag("confirm") ? 1 : 0;
        out.selection = r.flag("selection");
    } else if (t == "tool") {
        out.kind = page_kind::tool;
        out.id = r.num("id", 1, 0xffff);
    } else {
        why = "unknown message kind";
        return false;
    }
    // The page's text in the program's bytes.
    out.text = plat_utf8tolatin1(out.text);
    return r.ok;
}

// Message boxes: the front end's two box routines with their kinds, and the
// console's view, which shows boxes on the terminal.
#include <algorithm>
#include <cstring>
#include <string>

#include "command_line.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"

namespace {

// The joined text lives in a buffer of 2024 bytes: four lines of 501
// characters, three line breaks and the terminator.
constexpr std::size_t BOX_TEXT_MAX = 2023;

}  // namespace

std::string win_msgboxtext(const char* l1, const char* l2, const char* l3, const char* l4)
{
    auto s = [](const char* p) { return std::string(p ? p : ""); };
    std::string text = s(l1);
    // Each further line only when the one before it was added.
    if (!s(l2).empty()) {
        text += "\r\n" + s(l2);
        if (!s(l3).empty()) {
            text += "\r\n" + s(l3);
            if (!s(l4).empty())
                text += "\r\n" + s(l4);
        }
    }
    if (text.size() > BOX_TEXT_MAX)
        text.resize(BOX_TEXT_MAX);
    return text;
}

int win_msgboxfor(unsigned kind, pal_hwnd owner, const char* l1, const char* l2, const char* l3, const char* l4)
{
    unsigned type;
    switch (kind) {
    case 0:
    case 4: type = MB_OK | MB_ICONSTOP; break;
    case 1:
    case 2: type = MB_OK | MB_ICONINFORMATION; break;
    case 3:
    case 5: type = MB_OKCANCEL | MB_ICONQUESTION; break;
    default: return 2;
    }
    const std::string text = win_msgboxtext(l1, l2, l3, l4);
    const int r = pal_messagebox(owner, text.c_str(), "Zanto", type);
    switch (kind) {
    case 0:
    case 4: return 1;
    case 1:
    case 2: return r == IDOK ? 0 : 1;
    default: return r == IDOK ? 0 : 1;
    }
}

int win_msgbox(unsigned kind, const char* l1, const char* l2, const char* l3, const char* l4)
{
    return win_msgboxfor(kind, win_state.desk, l1, l2, l3, l4);
}

// ---- The console's view ------------------------------------------------------------------------------

namespace {

class console_view : public pal_view {
public:
    explicit console_view(bool batch) : batch_(batch) {}

    void request_opened(pal_request& req) override
    {
        out_flush();
        show(req);
        const int dflt = default_of(req);
        const bool question = req.kind == pal_reqkind::msgbox && pal_msgbox_buttons(req.type).size() > 1;
        // Without a terminal to answer on, the default button.
        if (!question || batch_ || !plat_isatty(0) || con_terminalended()) {
            pal_answer(req.id, dflt);
            return;
        }
        open_ = req.id;
        escape_ = cancel_of(req);
        default_ = dflt;
        con_terminaltap([this](const unsigned char* bytes, std::size_t n) { return take(bytes, n); });
    }

    void request_closed(const pal_request& req) override
    {
        if (req.id == open_) {
            open_ = 0;
            con_terminaltap(nullptr);
        }
    }

    // A Break while a question waits answers it as Escape does.
    bool interrupt()
    {
        if (open_ == 0 || break_rc == 0)
            return false;
        const int id = open_;
        open_ = 0;
        con_terminaltap(nullptr);
        return pal_answer(id, escape_);
    }

private:
    static int default_of(const pal_request& r)
    {
        return r.kind == pal_reqkind::msgbox ? pal_msgbox_default(r.type) : 0;
    }
    static int cancel_of(const pal_request& r)
    {
        const auto b = pal_msgbox_buttons(r.type);
        for (int id : b)
            if (id == IDCANCEL)
                return IDCANCEL;
        return b.size() == 1 ? b.front() : pal_msgbox_default(r.type);
    }

    void show(const pal_request& r)
    {
        std::string s = "\n" + r.caption + ":\n";
        std::string text = r.kind == pal_reqkind::msgbox ? r.text : std::string("(") + pal_reqkindname(r.kind) + ")";
        std::size_t pos = 0;
        while (pos <= text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            s += "  " + line + "\n";
            pos = end + 1;
        }
        if (r.kind == pal_reqkind::msgbox) {
            const auto buttons = pal_msgbox_buttons(r.type);
            if (buttons.size() > 1 && !batch_ && plat_isatty(0)) {
                s += "  [Enter] ";
                s += label(pal_msgbox_default(r.type));
                s += "  [Esc] ";
                s += label(cancel_of(r));
                s += ": ";
            }
        }
        plat_write(1, s.data(), s.size());
    }

    static std::string label(int id)
    {
        std::string l = pal_buttonlabel(id);
        l.erase(std::remove(l.begin(), l.end(), '&'), l.end());
        return l;
    }

    // Reads the answer line: Escape anywhere in it is Cancel, else the default.
    bool take(const unsigned char* bytes, std::size_t n)
    {
        if (open_ == 0)
            return false;
        const int id = open_;
        if (bytes == nullptr) {  // the input ended
            open_ = 0;
            pal_answer(id, default_);
            return true;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (bytes[i] == 27)
                escaped_ = true;
            if (bytes[i] == '\n' || bytes[i] == '\r') {
                open_ = 0;
                pal_answer(id, escaped_ ? escape_ : default_);
                escaped_ = false;
                return true;  // the rest of the read goes with the answer
            }
        }
        return true;
    }

    bool batch_;
    int open_ = 0;
    int escape_ = IDCANCEL;
    int default_ = IDOK;
    bool escaped_ = false;
};

console_view* the_console_view = nullptr;

}  // namespace

bool con_consoleview() { return the_console_view != nullptr && pal_getview() == the_console_view; }

void con_installview(bool batch)
{
    static console_view batch_view(true), term_view(false);
    the_console_view = batch ? &batch_view : &term_view;
    pal_setview(the_console_view);
    // A Break ends a question on the terminal at its next idle point.
    pal_setidlehook([] { return the_console_view && the_console_view->interrupt(); });
}

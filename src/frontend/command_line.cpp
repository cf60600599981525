// The command line the user types at the prompt, with the rules of the
// Command window: recall of earlier commands from the command history (the
// recall index), Tab completion of variable names from the dataset,
// function-key macros, and Enter, which moves the text and a carriage return
// into the keyboard queue for the line reader.  The terminal line editor
// (terminal_editor.cpp) calls these for its keys and shows the result.
#include <cstdio>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "zanto/frontend/console.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/lang/macros.h"
#include "zanto/platform/plat_locale.h"

cmdline_t cmdline;

namespace {

// The longest text the line holds: the command buffer less its terminator.
std::size_t max_text() { return mac_conslen() - 1; }

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The 31 characters that end a word for completion.
constexpr const char* COMPLETION_DELIMITERS = " \\\"'`~:;,<>/?!@|#$%^&*()-+=[]{}";

}  // namespace

std::string cmdw_completion(const std::string& text, std::size_t caret, bool& refused)
{
    refused = false;
    if (caret > text.size())
        caret = text.size();
    // The word: what follows the last delimiter among the (up to) 32
    // characters before the caret.
    const std::size_t from = caret > 32 ? caret - 32 : 0;
    const std::string before = text.substr(from, caret - from);
    const std::size_t cut = before.find_last_of(COMPLETION_DELIMITERS);
    const std::string word = cut == std::string::npos ? before : before.substr(cut + 1);
    if (word.size() >= 32) {
        refused = true;
        return {};
    }
    std::string candidate;
    bool found = false;
    const int nvar = ds_nvar();
    if (!word.empty()) {
        for (int v = 1; v <= nvar; ++v) {
            const char* name = var_name(v);
            if (std::strncmp(name, word.c_str(), word.size()) != 0)
                continue;
            if (!found) {
                candidate = std::string(name) + " ";
                found = true;
                continue;
            }
            // Each further match cuts the candidate back to what both begin
            // with (which also drops the blank).
            std::size_t k = 0;
            while (k < candidate.size() && name[k] && candidate[k] == name[k])
                ++k;
            candidate.resize(k);
        }
    } else if (nvar == 1) {
        candidate = var_name(1);
    }
    return candidate.size() > word.size() ? candidate.substr(word.size()) : std::string();
}

std::string cmdw_fkeytext(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "F%d", n);
    int len = 0;
    const char* text = mac_find_len(name, &len);
    if (!text)
        return {};
    std::string s(text);
    if (s.size() > max_text())
        s.resize(max_text());
    if (!s.empty() && s.back() == ';')
        s.back() = '\r';
    return s;
}

void cmdline_insert(const std::string& text)
{
    std::string add = text;
    const std::size_t room = max_text() > cmdline.text.size() ? max_text() - cmdline.text.size() : 0;
    if (add.size() > room) {
        add.resize(room);
        // Never half a character: a last character cut short goes.
        std::size_t lead = add.size();
        while (lead > 0 && continuation(static_cast<unsigned char>(add[lead - 1])))
            --lead;
        if (lead > 0) {
            const unsigned char c = static_cast<unsigned char>(add[lead - 1]);
            const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (add.size() - (lead - 1) < need)
                add.resize(lead - 1);
        }
        con_beep();
    }
    cmdline.text.insert(cmdline.caret, add);
    cmdline.caret += add.size();
}

void cmdline_settext(const std::string& text)
{
    cmdline.text = text.size() > max_text() ? text.substr(0, max_text()) : text;
    cmdline.caret = cmdline.text.size();
}

std::string cmdw_recalltext(int& index, int delta)
{
    if (delta > 0) {
        ++index;
    } else if (index > 0) {
        --index;
    } else {
        // Back past the newest entry: an empty line.
        index = -1;
        return {};
    }
    std::vector<char> buf(mac_conslen());
    revw_histget(index, buf.data(), buf.size());
    return buf.data();
}

void cmdw_pushline(const std::string& text)
{
    const std::string line = text.size() > max_text() ? text.substr(0, max_text()) : text;
    con_pushstr(line.c_str());
    con_pushkey(13);
}

// The terminal's line is UTF-8, as the terminal types and shows it; the
// system's lines (the history, the queue) are its own bytes (Latin-1).
void cmdline_recall(int delta) { cmdline_settext(plat_latin1toutf8(cmdw_recalltext(cmdline.recall, delta))); }

void cmdline_submit()
{
    cmdw_pushline(plat_utf8tolatin1(cmdline.text));
    cmdline.text.clear();
    cmdline.caret = 0;
    cmdline.submitted = true;
}

void cmdline_left()
{
    const std::string& t = cmdline.text;
    std::size_t p = cmdline.caret;
    if (p == 0)
        return;
    --p;
    while (p > 0 && continuation(static_cast<unsigned char>(t[p])))
        --p;
    cmdline.caret = p;
}

void cmdline_right()
{
    const std::string& t = cmdline.text;
    std::size_t p = cmdline.caret;
    if (p >= t.size())
        return;
    ++p;
    while (p < t.size() && continuation(static_cast<unsigned char>(t[p])))
        ++p;
    cmdline.caret = p;
}

void cmdline_backspace()
{
    const std::size_t end = cmdline.caret;
    cmdline_left();
    cmdline.text.erase(cmdline.caret, end - cmdline.caret);
}

void cmdline_delete()
{
    const std::size_t start = cmdline.caret;
    cmdline_right();
    cmdline.text.erase(start, cmdline.caret - start);
    cmdline.caret = start;
}

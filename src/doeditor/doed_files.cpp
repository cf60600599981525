// The Do-file Editor's files: reading into the text (whole or over the
// selection) within the size limit, writing as text or minimal RTF with a
// final CR LF, the Open, Insert, Save and Save As dialogs, the temporary
// do-files of Do and Run, and the quoting of a path typed as a command.
//
// Saving writes a file beside the target and renames it over the target, so
// a failed write leaves the old file whole.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/doeditor/doedit.h"
#include "zanto/frontend/frontend.h"
#include "zanto/lang/mac_literal.h"
#include "zanto/core/paths.h"
#include "zanto/core/pending_file.h"
#include "zanto/platform/platform.h"

namespace {

const std::vector<std::pair<std::string, std::string>>& filters()
{
    static const std::vector<std::pair<std::string, std::string>> f = {
        {"Do files (*.do)", "*.do"},         {"Ado files (*.ado)", "*.ado"},        {"Dictionary (*.dct)", "*.dct"},
        {"Text Documents (*.txt)", "*.txt"}, {"Rich Text Format (*.rtf)", "*.rtf"}, {"All Files (*.*)", "*.*"}};
    return f;
}
constexpr int RTF_FILTER = 5;

void box3(const char* l1, const std::string& path, const char* l3)
{
    win_msgboxfor(0, doed_st.window, l1, path.c_str(), l3);
}

// The control's text as a file holds it: CR LF line ends.
std::string to_file(const std::string& internal)
{
    std::string out;
    out.reserve(internal.size() + internal.size() / 16);
    for (char c : internal) {
        if (c == '\r')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

bool write_all(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const long n = plat_write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// ---- RTF ---------------------------------------------------------------------------------------------

std::string doed_rtfencode(const std::string& text)
{
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\\f0\\fs20 ";
    static const char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\\par\r\n";
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x80) {
            out += "\\'";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "}";
    return out;
}

std::string doed_rtfdecode(const std::string& rtf)
{
    std::string out;
    // Groups of the header (font and colour tables, style sheet, information,
    // and any "\*" destination) hold no text of the document.
    int depth = 0, skip_below = -1;
    auto hexval = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    const std::size_t n = rtf.size();
    for (std::size_t i = 0; i < n;) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            ++i;
            continue;
        }
        if (c == '}') {
            if (skip_below >= 0 && depth <= skip_below)
                skip_below = -1;
            --depth;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        const bool skipping = skip_below >= 0;
        if (c != '\\') {
            if (!skipping)
                out += c;
            ++i;
            continue;
        }
        // A control symbol or word.
        if (i + 1 >= n)
            break;
        const char d = rtf[i + 1];
        if (d == '\\' || d == '{' || d == '}') {
            if (!skipping)
                out += d;
            i += 2;
            continue;
        }
        if (d == '\'') {
            if (i + 3 < n + 0 && hexval(rtf[i + 2]) >= 0 && hexval(rtf[i + 3]) >= 0) {
                if (!skipping)
                    out += static_cast<char>(hexval(rtf[i + 2]) * 16 + hexval(rtf[i + 3]));
                i += 4;
            } else {
                i += 2;
            }
            continue;
        }
        if (d == '*') {
            if (!skipping)
                skip_below = depth;
            i += 2;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(d))) {
            i += 2;  // another control symbol: dropped
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j])))
            ++j;
        const std::string word = rtf.substr(i + 1, j - i - 1);
        if (j < n && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) {
            ++j;
            while (j < n && std::isdigit(static_cast<unsigned char>(rtf[j])))
                ++j;
        }
        if (j < n && rtf[j] == ' ')
            ++j;  // the delimiter belongs to the word
        i = j;
        if (skipping)
            continue;
        if (word == "par" || word == "line")
            out += "\r\n";
        else if (word == "tab")
            out += '\t';
        else if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info")
            skip_below = depth;
    }
    return out;
}

// ---- Reading and writing -----------------------------------------------------------------------------------

bool doed_readfile(pal_hwnd window, bool insert, bool rtf, const std::string& path)
{
    doed_state& s = doed_st;
    (void)window;
    const int fd = plat_openread(path.c_str());
    if (fd < 0) {
        box3("Could not open", path, "for reading.");
        return false;
    }
    long a = 0, b = 0;
    doed_getsel(a, b);
    const long remaining = insert ? doed_textlength() - (b - a) : 0;
    const std::int64_t size = plat_filesize(fd);
    if (size < 0) {
        plat_close(fd);
        box3("Could not open file", path, "because file size was not available");
        return false;
    }
    if (size >= (std::int64_t(1) << 32) || remaining + size > doed_maxtext) {
        plat_close(fd);
        char line[100];
        if (insert) {
            std::snprintf(line, sizeof line, "because the Do-file Editor may only contain %ld bytes", doed_maxtext);
            box3("Could not insert file", path, line);
        } else {
            std::snprintf(line, sizeof line, "because it is larger than %ld bytes", doed_maxtext);
            box3("Could not open file", path, line);
        }
        return false;
    }
    std::string data(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < data.size()) {
        const long n = plat_read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    plat_close(fd);
    if (failed) {
        win_msgboxfor(0, s.window, "Could not open file", path.c_str());
        return false;
    }
    data.resize(got);
    if (rtf)
        data = doed_rtfdecode(data);
    // The control ends its text at a NUL, as it would on any input.
    data.resize(std::strlen(data.c_str()));
    if (insert) {
        pal_sendmessage(s.text, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(data.c_str()));
    } else {
        pal_setwindowtext(s.text, data.c_str());
        doed_setsel(0, 0);
    }
    doed_showstatus();
    return true;
}

bool doed_writefile(const std::string& path, pal_hwnd window, bool selection, bool rtf)
{
    doed_state& s = doed_st;
    (void)window;
    std::string text = doed_gettext();
    if (selection) {
        long a = 0, b = 0;
        doed_getsel(a, b);
        text = text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    }
    std::string data = rtf ? doed_rtfencode(text) : to_file(text);
    // An empty text writes an empty file; anything else ends with a line end.
    if (!data.empty()) {
        s.lastchar = static_cast<unsigned char>(data.back());
        if (s.lastchar != '\n') {
            data += "\r\n";
            s.lastchar = '\n';
        }
    }
    const plat_kind kind = plat_stat(path.c_str());
    if (kind == PLAT_DIR || (kind != PLAT_NONE && !plat_canwrite(path.c_str()))) {
        box3("Could not open", path, "for writing.");
        return false;
    }
    if (kind == PLAT_OTHER) {
        // A device or pipe is written to as it is: it cannot be replaced.
        // Through the write gate: another user's FIFO or device in a shared
        // folder, or their link to one, is not written.
        plat_writeopen w;
        const int fd = plat_openwrite(path.c_str(), PLAT_W_REPLACE, w);
        const bool ok = fd >= 0 && write_all(fd, data);
        if (fd >= 0)
            plat_close(fd);
        if (!ok)
            box3("Could not open", path, "for writing.");
        return ok;
    }
    // Written beside the file (a link's final target, so that the link
    // stays), then renamed over it: a failed write leaves the old file whole.
    std::string target = path;
    if (!plat_resolvelinks(path.c_str(), target))
        target = path;
    // The temporary goes on every way out short of the rename.
    fio_pendingfile out;
    if (!out.create(target)) {
        box3("Could not open", path, "for writing.");
        return false;
    }
    if (kind == PLAT_FILE)
        plat_copymode(target.c_str(), out.fd());
    if (!write_all(out.fd(), data) || !out.commit(true)) {
        out.discard();
        box3("Could not open", path, "for writing.");
        return false;
    }
    return true;
}

// ---- The dialogs -----------------------------------------------------------------------------------------

bool doed_openfile(bool insert)
{
    doed_state& s = doed_st;
    if (!s.text)
        return false;
    if (!insert && pal_sendmessage(s.text, EM_GETMODIFY) &&
        pal_messagebox(s.window, "You have not saved changes you have made.\nAre you sure you want to open a new file?",
                       "Open new file", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
        return false;
    pal_openfilename ofn;
    ofn.owner = s.window;
    ofn.title = insert ? "Insert do-file" : "Open do-file";
    ofn.file = "*.do";
    ofn.defext = "do";
    ofn.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.filters = filters();
    ofn.filterindex = 1;
    if (!win_filedialog(ofn, false))
        return false;
    const bool rtf = ofn.filterindex == RTF_FILTER;
    if (!doed_readfile(s.window, insert, rtf, ofn.file))
        return false;
    if (!insert) {
        doed_settitle(ofn.file);
        s.format = rtf ? 2 : 1;
        pal_sendmessage(s.text, EM_SETMODIFY, 0);
    }
    return true;
}

bool doed_save()
{
    doed_state& s = doed_st;
    if (!s.text)
        return false;
    if (s.path.empty() || (s.format != 1 && s.format != 2))
        return doed_saveas();
    if (!doed_writefile(s.path, s.window, false, s.format == 2))
        return false;
    pal_sendmessage(s.text, EM_SETMODIFY, 0);
    return true;
}

bool doed_saveas()
{
    doed_state& s = doed_st;
    if (!s.text)
        return false;
    pal_openfilename ofn;
    ofn.owner = s.window;
    ofn.title = "Save do-file";
    ofn.file = s.name.empty() ? "untitled.do" : s.name;
    ofn.defext = "do";
    ofn.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    ofn.filters = filters();
    ofn.filterindex = s.format == 2 ? RTF_FILTER : 1;
    if (!win_filedialog(ofn, true))
        return false;
    const bool rtf = ofn.filterindex == RTF_FILTER;
    if (!doed_writefile(ofn.file, s.window, false, rtf))
        return false;
    doed_settitle(ofn.file);
    s.format = rtf ? 2 : 1;
    pal_sendmessage(s.text, EM_SETMODIFY, 0);
    return true;
}

// ---- Temporary do-files and quoting ------------------------------------------------------------------------

void doed_deltemp()
{
    for (const std::string& f : doed_st.tempfiles)
        plat_unlink(f.c_str());
    doed_st.tempfiles.clear();
}

bool doed_quotepath(const std::string& path, std::string& quoted)
{
    for (unsigned char c : path)
        if (c < 32 || c == 127)
            return false;
    // Escaped against macro expansion: the command gets the path itself.
    const std::string literal = mac_literal(path);
    if (path.find('"') != std::string::npos)
        quoted = "`\"" + literal + "\"'";
    else
        quoted = "\"" + literal + "\"";
    return true;
}

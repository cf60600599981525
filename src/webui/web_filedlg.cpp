// The common file dialogs on the page (see web_filedlg.h).  Each open
// dialog keeps its folder, filter and listing here; the listing is read
// again only when the folder or the filter changes, so the page's request
// message, built every pump cycle, costs no directory read.
#include "web_filedlg.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "zanto/platform/platform.h"

namespace {

using json = nlohmann::json;

// Passed to web_listfolder as its cap; the ".." entry counts towards it, so a large folder shows
// at most 4999 entries of its own.
constexpr std::size_t LIST_CAP = 5000;

// What one open dialog remembers between page messages. The entries belong to the folder and
// filter beside them, so relist has to follow a change to either; an empty confirm means no
// replace question is pending.
struct dialog_state {
    std::string folder;
    int filter = 1;       // 1-based, as the record's filterindex
    std::string name;     // the name field as the program offers it
    std::string note;     // a line the page shows above the buttons
    std::string confirm;  // the path whose replacement was asked about
    std::vector<web_dirent> entries;
    bool more = false;
};
// Keyed by request id: web_filedlg_opened adds the entry and web_filedlg_closed erases it. The
// other functions look it up with find, so an unknown id never creates an empty state.
std::map<int, dialog_state> dialogs;

// Works byte by byte and serves only as a sort key. The cast to unsigned char is needed because
// tolower is undefined for negative values other than EOF.
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// False as well when the path's information cannot be read, so a missing folder and a plain file
// are treated alike.
bool is_dir(const std::string& path)
{
    plat_fileinfo fi;
    return plat_getfileinfo(path.c_str(), fi) && fi.kind == PLAT_DIR;
}

std::string current_folder()
{
    std::string here;
    if (!plat_getcwd(here) || here.empty())
        here = "/";
    return here;
}

// Returns a reference, either into the request's filters or to the static "*", which is static so
// that it outlives the call. Filter 1 reads filters[0]; an index out of range falls back to "*".
const std::string& pattern_of(const pal_request& req, int filter)
{
    static const std::string all = "*";
    if (!req.file || filter < 1 || filter > static_cast<int>(req.file->filters.size()))
        return all;
    return req.file->filters[static_cast<std::size_t>(filter - 1)].second;
}

// An empty pattern string matches no file in web_listfolder, which is how the folder dialog ends
// up with directories alone. st.more is refilled by the same call.
void relist(const pal_request& req, dialog_state& st)
{
    // The folder dialog lists folders only.
    const std::string patterns = req.kind == pal_reqkind::folder ? std::string() : pattern_of(req, st.filter);
    st.entries = web_listfolder(st.folder, patterns, LIST_CAP, st.more);
}

// Gives the live request, so web_filedlg_apply can write the results into it before answering;
// null once the id is no longer open.
pal_request* find_request(int id)
{
    for (pal_request* r : pal_openrequests())
        if (r->id == id)
            return r;
    return nullptr;
}

// "/a/b.txt" gives "b.txt", a path without a slash comes back unchanged, and one ending in a slash
// gives an empty string.
std::string last_part(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- Paths and listings ------------------------------------------------------------------------------

std::string web_resolvepath(const std::string& folder, const std::string& name)
{
    // A name starting with "/" ignores the folder. With folder "/home/a" and name "../b" the text
    // to split is "/home/a/../b": ".." drops "a", leaving "/home/b". The work is on text alone, so
    // links are not followed.
    const std::string whole = !name.empty() && name.front() == '/' ? name : folder + "/" + name;
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= whole.size()) {
        const std::size_t slash = std::min(whole.find('/', at), whole.size());
        const std::string part = whole.substr(at, slash - at);
        // At the root there is nothing left to drop, so "/.." stays "/".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        // When no slash is left, the search result is clamped to the size, so this steps past the
        // end and stops the loop.
        at = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

std::vector<web_dirent> web_listfolder(const std::string& folder, const std::string& patterns, std::size_t cap,
                                       bool& more)
{
    more = false;
    std::vector<std::string> pats;
    // "*.csv; *.txt" becomes two patterns: the blanks around each are trimmed and empty pieces are
    // dropped.
    for (std::size_t at = 0; at <= patterns.size();) {
        const std::size_t semi = std::min(patterns.find(';', at), patterns.size());
        std::string p = patterns.substr(at, semi - at);
        while (!p.empty() && p.front() == ' ')
            p.erase(0, 1);
        while (!p.empty() && p.back() == ' ')
            p.pop_back();
        if (p == "*.*")
            p = "*";  // every file, with or without an extension
        if (!p.empty())
            pats.push_back(p);
        at = semi + 1;
    }
    std::vector<web_dirent> dirs, files;
    if (plat_dir* d = plat_opendir(folder.c_str())) {
        std::string name;
        plat_kind kind;
        while (plat_readdir(d, name, kind)) {
            // This also drops the "." and ".." a directory read may return; the one ".." shown is
            // added further down.
            if (name.empty() || name[0] == '.')
                continue;
            // A link is listed as what it leads to.
            if (kind == PLAT_OTHER && is_dir(folder + "/" + name))
                kind = PLAT_DIR;
            if (kind == PLAT_DIR) {
                dirs.push_back({name, true});
            } else {
                bool match = false;
                for (const std::string& p : pats)
                    match = match || plat_fnmatch(p.c_str(), name.c_str());
                if (match)
                    files.push_back({name, false});
            }
        }
        plat_closedir(d);
    }
    // Names that differ only in case are ordered by their exact bytes, so the order does not
    // depend on how the directory was read.
    auto by_name = [](const web_dirent& a, const web_dirent& b) {
        const std::string la = lower(a.name), lb = lower(b.name);
        return la != lb ? la < lb : a.name < b.name;
    };
    std::sort(dirs.begin(), dirs.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    std::vector<web_dirent> out;
    if (folder != "/")
        out.push_back({"..", true});
    // Folders go in first, so when the cap is reached files are the first to be left out. more is
    // set only when an entry really remains: exactly cap entries leave it false.
    for (auto* list : {&dirs, &files})
        for (web_dirent& e : *list) {
            if (out.size() >= cap) {
                more = true;
                return out;
            }
            out.push_back(std::move(e));
        }
    return out;
}

// ---- The dialogs -------------------------------------------------------------------------------------------

bool web_filedlg_kind(const pal_request& req)
{
    switch (req.kind) {
    case pal_reqkind::open:
    case pal_reqkind::save: return req.file != nullptr;
    case pal_reqkind::print: return req.print != nullptr;
    case pal_reqkind::folder: return req.folder != nullptr;
    default: return false;
    }
}

// Has to run before the page can draw or use the dialog, since both web_filedlg_json and
// web_filedlg_apply do nothing without the state made here.
void web_filedlg_opened(const pal_request& req)
{
    dialog_state st;
    std::string start;
    if (req.file) {
        start = req.file->initialdir;
        // With no filters the upper bound is still 1, which keeps the clamp's range valid;
        // pattern_of then answers "*".
        st.filter = std::clamp(req.file->filterindex, 1, std::max(1, static_cast<int>(req.file->filters.size())));
        // A wildcard is the program's initial pattern, not a name to offer.
        if (!plat_haswildcard(req.file->file.c_str()))
            st.name = last_part(req.file->file);
    } else if (req.folder) {
        start = req.folder->path;
    } else if (req.print) {
        st.name = req.print->file;
    }
    // A starting folder that is empty or does not exist gives way to the current directory.
    st.folder = !start.empty() && is_dir(start) ? web_resolvepath("/", start) : current_folder();
    relist(req, st);
    dialogs[req.id] = std::move(st);
}

void web_filedlg_closed(const pal_request& req) { dialogs.erase(req.id); }

void web_filedlg_json(const pal_request& req, json& j)
{
    const auto it = dialogs.find(req.id);
    if (it == dialogs.end())
        return;
    const dialog_state& st = it->second;
    j["title"] = req.caption;
    j["dir"] = st.folder;
    j["name"] = st.name;
    j["note"] = st.note;
    j["confirm"] = !st.confirm.empty();
    json entries = json::array();
    // Each entry goes out as a pair of name and folder flag.
    for (const web_dirent& e : st.entries)
        entries.push_back({e.name, e.dir});
    j["entries"] = entries;
    j["more"] = st.more;
    if (req.file) {
        json filters = json::array();
        for (const auto& f : req.file->filters)
            filters.push_back(f.first);
        j["filters"] = filters;
        j["filter"] = st.filter;
    }
    if (req.print) {
        const pal_printer* p = pal_defaultprinter();
        // The request's own printer wins, then the default printer, then an empty name when there
        // is none.
        j["printer"] = !req.print->printer.empty() ? req.print->printer : p ? p->name : std::string();
        j["canselect"] = (req.print->flags & PD_NOSELECTION) == 0;
    }
}

// Input for a request that is already gone counts as handled; false is kept for an unknown action
// or a filter number out of range. A refused input leaves the dialog open with a note, and
// pal_answer is reached only on cancel or an accepted OK.
bool web_filedlg_apply(const page_msg& m)
{
    pal_request* r = find_request(static_cast<int>(m.w));
    if (!r || r->answered || !web_filedlg_kind(*r))
        return true;  // answered or closed meanwhile
    const auto it = dialogs.find(r->id);
    if (it == dialogs.end())
        return true;
    dialog_state& st = it->second;
    // A note lasts until the next input, which sets its own if it has something to say.
    st.note.clear();
    // The system's calls read a name up to its first NUL byte: "a\0b" would
    // open the folder or file "a".
    if (m.text.find('\0') != std::string::npos && (m.action == filedlg_folder || m.action == filedlg_ok)) {
        st.note = "A name may not hold a NUL character.";
        return true;
    }
    switch (m.action) {
    case filedlg_cancel: pal_answer(r->id, 0); return true;
    case filedlg_folder: {
        const std::string to = web_resolvepath(st.folder, m.text);
        // Moving to another folder or filter withdraws a pending replace question.
        st.confirm.clear();
        if (!is_dir(to)) {
            st.note = "The folder " + to + " was not found.";
            return true;
        }
        st.folder = to;
        relist(*r, st);
        return true;
    }
    case filedlg_filter:
        if (!r->file || m.pos < 1 || m.pos > static_cast<long>(r->file->filters.size()))
            return false;
        st.filter = static_cast<int>(m.pos);
        st.confirm.clear();
        relist(*r, st);
        return true;
    case filedlg_decline:
        // No to the replace question: the dialog stays as it was, and the
        // next OK asks again.
        st.confirm.clear();
        return true;
    case filedlg_ok: break;
    default: return false;
    }
    // OK: the folder dialog takes the folder shown (or a folder named).
    if (r->kind == pal_reqkind::folder) {
        const std::string to = m.text.empty() ? st.folder : web_resolvepath(st.folder, m.text);
        if (!is_dir(to)) {
            st.note = "The folder " + to + " was not found.";
            return true;
        }
        r->folder->path = to;
        pal_answer(r->id, 1);
        return true;
    }
    st.name = m.text;
    if (m.text.empty()) {
        st.note = "Type a file name or choose a file.";
        return true;
    }
    const std::string path = web_resolvepath(st.folder, m.text);
    // Tested before the wildcard and existence checks, so naming a folder never answers the
    // request.
    if (is_dir(path)) {
        // A folder's name opens the folder, as the system's dialogs do.
        st.folder = path;
        st.name.clear();
        st.confirm.clear();
        relist(*r, st);
        return true;
    }
    if (plat_haswildcard(last_part(path).c_str())) {
        st.note = "A file name may not hold * or ?.";
        return true;
    }
    // A request without a file record gets no flags, so the must-exist check does not apply to it.
    const unsigned flags = r->file ? r->file->flags : 0;
    const bool exists = plat_exists(path.c_str());
    if ((flags & OFN_FILEMUSTEXIST) && !exists) {
        st.note = path + ": file not found. Check the file name and try again.";
        return true;
    }
    // Printing to an existing file always asks, saving only with OFN_OVERWRITEPROMPT. A yes (code
    // 1) counts only for the path asked about: after a question on "/a/x", a yes arriving with
    // "/a/y" asks again if that file exists.
    if ((r->kind == pal_reqkind::save || r->kind == pal_reqkind::print) && exists &&
        ((flags & OFN_OVERWRITEPROMPT) || r->kind == pal_reqkind::print) && (m.code != 1 || st.confirm != path)) {
        st.confirm = path;
        st.note = path + " already exists. Do you want to replace it?";
        return true;
    }
    // The results are written before pal_answer, so they are in place when the request is marked
    // as answered.
    if (r->file) {
        r->file->file = path;
        r->file->filterindex = st.filter;
    } else if (r->print) {
        r->print->file = path;
        r->print->selection = m.selection && !(r->print->flags & PD_NOSELECTION);
        if (r->print->printer.empty())
            if (const pal_printer* p = pal_defaultprinter())
                r->print->printer = p->name;
    }
    pal_answer(r->id, 1);
    return true;
}

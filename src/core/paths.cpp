// Paths: absolute names, default extensions, join and split, extensions, and
// directory listing.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/core/paths.h"
#include "zanto/core/rc.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// Works on file names as text: makes them absolute, gives them default extensions, joins and
// splits them, and reads or strips extensions. path_isurl decides in several of these whether a
// name is treated as a URL, whose scheme and host are kept together, or as a local path. Most
// results go into buffers the caller owns, while fname_defext works on the shared fname_buf. The
// directory listing reads a whole folder when opened, then serves it from memory until it is
// closed.
bool issep(char c) { return c == '/' || c == '\\'; }

// Index of the last separator of s, or npos.
std::size_t last_sep(const std::string& s) { return s.find_last_of("/\\"); }

// A null text gives "", and a longer one is cut to PATH_BUFSIZE - 1 characters, so that each part
// path_split takes from it fits its buffer.
std::string bounded(const char* text)
{
    std::string s(text != nullptr ? text : "");
    if (s.size() > static_cast<std::size_t>(PATH_BUFSIZE - 1))
        s.resize(PATH_BUFSIZE - 1);
    return s;
}

// A null out means the caller does not want this part; any other must have room for PATH_BUFSIZE
// bytes.
void put(char* out, const std::string& s)
{
    if (out != nullptr)
        lex_copyn(out, s.c_str(), PATH_BUFSIZE);
}

bool isurlchar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The extension of name within its last 10 characters, or "".
std::string ext10(const char* name)
{
    // Ten characters, the dot among them, and the final zero. A longer extension comes back as "",
    // so it matches no entry of the lists below.
    char e[11];
    path_ext(e, name, 11);
    return e;
}

}  // namespace

// Works in place, so name must be a buffer of PATH_BUFSIZE bytes. False means only that the
// absolute form did not fit.
bool fname_absolute(char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || path_isurl(name))
        return true;
    std::string cwd;
    // Without a current directory the name is left as it was, and the result is still true.
    if (!win_getcwd(cwd))
        cwd.clear();
    std::string full = cwd;
    if (!full.empty() && full.back() != '/')
        full += '/';
    full += name;
    // A name is never cut: when the absolute form does not fit, the name
    // stays relative (it names the same file).
    if (full.size() > static_cast<std::size_t>(PATH_BUFSIZE - 1))
        return false;
    lex_copyn(name, full.c_str(), PATH_BUFSIZE);
    return true;
}

namespace {
// name with "." + ext when its last component has no ".".
std::string with_ext(const std::string& name, const char* ext)
{
    // Only a dot after the last separator counts: "a.b/c" has its dot at 1 and its separator at 3,
    // so it still gets the extension.
    const std::size_t sep = last_sep(name);
    const std::size_t dot = name.rfind('.');
    if (name.empty() || (dot != std::string::npos && (sep == std::string::npos || dot > sep)))
        return name;
    // One leading dot of ext is dropped, so "do" and ".do" both turn "x" into "x.do".
    std::string e(ext != nullptr ? ext : "");
    if (!e.empty() && e[0] == '.')
        e.erase(0, 1);
    return name + "." + e;
}
}  // namespace

int fname_defext(const char* ext)
{
    // Kept apart from the absolute form as the second choice when that one is too long.
    const std::string given(fname_buf);
    char full[PATH_BUFSIZE];
    lex_copyn(full, fname_buf, sizeof full);
    fname_absolute(full);
    constexpr std::size_t maxlen = PATH_BUFSIZE - 1;
    // The absolute name is tried first, then the name as given, which may still fit once the
    // current directory is left off.
    for (const std::string& n : {with_ext(full, ext), with_ext(given, ext)}) {
        if (n.size() <= maxlen) {
            lex_copyn(fname_buf, n.c_str(), PATH_BUFSIZE);
            return 0;
        }
    }
    // The name with its extension would be longer than a file name may be:
    // refused, never written under a shorter name.
    fname_buf[0] = '\0';
    return err_msg(7197);
}

char* path_join(char* out, std::size_t outsize, const char* dir, const char* name)
{
    if (out == nullptr)
        return nullptr;
    std::string d(dir != nullptr ? dir : "");
    std::string n(name != nullptr ? name : "");
    std::string res;
    // With one side empty the other is copied as it stands, its separators unchanged.
    if (d.empty() || n.empty()) {
        res = d.empty() ? n : d;
    } else {
        const bool url = path_isurl(d.c_str());
        // A URL's root is its scheme and host ("http://host:port"): folding
        // never cuts into it, or the rest of the name would become a local
        // path and a site could name files on this machine.
        std::size_t root = 0;
        if (url) {
            const std::size_t host = d.find("//") + 2;
            root = std::min(d.find_first_of("/\\", host), d.size());
        }
        // Fold leading "../" steps of the name into the directory.  A
        // trailing separator of the directory does not count as a component;
        // at the root ("/", or a URL's root) a ".." step stays at the root.
        while (n.size() > 2 && n[0] == '.' && n[1] == '.' && issep(n[2]) && !d.empty()) {
            while (d.size() > 1 && d.size() > root && issep(d.back()))
                d.pop_back();
            if (d == "/" || (url && d.size() <= root)) {
                n.erase(0, 3);
                continue;
            }
            // "a/b" with "../../c" goes to "a", then to an empty directory, and gives "c". "/a"
            // with "../c" stops at "/" and gives "/c".
            const std::size_t sep = last_sep(d);
            if (sep == std::string::npos)
                d.clear();
            else if (sep == 0 && d[0] == '/' && !url)
                d = "/";
            else
                d.resize(sep);
            n.erase(0, 3);
        }
        // Once the directory is used up, further ".." steps stay in the name: "a" with "../../c"
        // gives "../c".
        if (d.empty()) {
            res = n;
        } else {
            // Leading separators of the name go too, so "a" with "/x" gives "a/x" and the name
            // never replaces the directory.
            for (char& c : n)
                if (issep(c))
                    c = '/';
            while (!n.empty() && n[0] == '/')
                n.erase(0, 1);
            res = d;
            // A local directory ending in a backslash already has its separator; a URL always gets
            // "/".
            if (res.back() != '/' && (url || res.back() != '\\'))
                res += '/';
            res += n;
        }
    }
    lex_copyn(out, res.c_str(), outsize);
    return out;
}

void path_replacesep(char* text, char c)
{
    if (text == nullptr)
        return;
    for (char* p = text; *p; ++p)
        if (issep(*p))
            *p = c;
}

void path_split(const char* path, char* dir, char* name)
{
    if (path == nullptr) {
        put(dir, "");
        put(name, "");
        return;
    }
    // The parts are cut from a copy, so dir or name may be the very buffer path points to.
    std::string p = bounded(path);
    if (path_isurl(p.c_str())) {
        if (!p.empty() && p.back() == '/')
            p.pop_back();
        const std::size_t scheme = p.find("//");
        const std::size_t last = p.rfind('/');
        if (last != std::string::npos && last > scheme + 1) {
            put(dir, p.substr(0, last));
            put(name, p.substr(last + 1));
        } else {
            put(dir, p);
            put(name, "");
        }
        return;
    }
    for (char& c : p)
        if (issep(c))
            c = '/';
    // Handled before the final "/" is dropped, which would leave nothing of the root.
    if (p == "/") {
        put(dir, "/");
        put(name, "");
        return;
    }
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    const std::size_t last = p.rfind('/');
    if (last == std::string::npos) {
        put(dir, "");
        put(name, p);
    } else {
        put(dir, last == 0 ? std::string("/") : p.substr(0, last));
        put(name, p.substr(last + 1));
    }
}

// The result points into path, so it lives only as long as path does; after a final separator it
// is the empty end of the string.
const char* path_base(const char* path)
{
    if (path == nullptr)
        return "";
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (issep(*p))
            base = p + 1;
    return base;
}

// Gives the extension with its dot; n is the size of out in bytes, final zero included.
void path_ext(char* out, const char* name, int n)
{
    if (out == nullptr || n <= 0)
        return;
    out[0] = '\0';
    if (name == nullptr)
        return;
    const std::string s(name);
    if (s.size() < 2)
        return;
    const std::size_t dot = s.rfind('.');
    // A dot that opens the whole string starts a hidden name such as ".profile", not an extension.
    if (dot == std::string::npos || dot == 0)
        return;
    const std::size_t sep = last_sep(s);
    if (sep != std::string::npos && dot < sep)
        return;
    // An extension that does not fit is left out rather than cut: with n of 5, ".do" is given but
    // ".class" yields "".
    if (s.size() - dot > static_cast<std::size_t>(n - 1))
        return;
    lex_copyn(out, s.c_str() + dot, static_cast<std::size_t>(n));
}

void path_stripext(char* name)
{
    if (name == nullptr)
        return;
    char* dot = std::strrchr(name, '.');
    if (dot == nullptr || dot == name)
        return;
    // A separator after the last dot means the dot belongs to a folder, as in "a.b/c", and the
    // name stays whole.
    for (const char* p = dot; *p; ++p)
        if (issep(*p))
            return;
    *dot = '\0';
}

bool path_isurl(const char* text)
{
    if (text == nullptr || !isurlchar(text[0]))
        return false;
    const char* p = text + 1;
    while (isurlchar(*p))
        ++p;
    // Each test runs only if the one before held, so nothing past the final zero is read. "c:/x"
    // fails at the third.
    return p[0] == ':' && p[1] == '/' && p[2] == '/';
}

bool path_isabs(const char* text) { return text != nullptr && (path_isurl(text) || text[0] == '/'); }

bool path_istextfile(const char* name)
{
    static constexpr const char* exts[] = {".do",  ".ado",  ".mnu",  ".hlp", ".class", ".scheme", ".style", ".key",
                                           ".dlg", ".idlg", ".ihlp", ".tut", ".raw",   ".txt",    ".dct",   ".csv"};
    // The comparison is exact, so ".DO" is not found.
    const std::string e = ext10(name);
    return std::any_of(std::begin(exts), std::end(exts), [&](const char* x) { return e == x; });
}

bool path_isadofile(const char* name)
{
    static constexpr const char* exts[] = {".ado",  ".mnu",    ".hlp",    ".class", ".dlg", ".idlg",
                                           ".ihlp", ".scheme", ".plugin", ".style", ".key"};
    const std::string e = ext10(name);
    return std::any_of(std::begin(exts), std::end(exts), [&](const char* x) { return e == x; });
}

// ---- Directory listing ------------------------------------------------------------

struct fio_dirlist::entries_t {
    // Each name with its kind, 1 for a file and 2 for a directory, the values fio_readdir filters
    // on.
    std::vector<std::pair<std::string, int>> list;
};

fio_dirlist::~fio_dirlist() { delete entries; }

// Returns 0 with h open, or 1 with h closed; a folder yielding no entries to list also counts as a
// failure.
int fio_opendir(fio_dirlist* h, const char* dir)
{
    // Frees any earlier listing first, so a handle can be opened again without leaking it.
    fio_closedir(h);
    std::string d(dir != nullptr && *dir ? dir : ".");
    if (d.size() > 498)
        return 1;
    if (d.size() > 1 && issep(d.back()))
        d.pop_back();
    plat_dir* pd = plat_opendir(d.c_str());
    if (pd == nullptr)
        return 1;
    auto* e = new fio_dirlist::entries_t;
    std::string name;
    plat_kind kind;
    while (plat_readdir(pd, name, kind)) {
        if (name.size() > static_cast<std::size_t>(PATH_BUFSIZE - 1))
            continue;
        if (kind == PLAT_FILE || kind == PLAT_DIR)
            e->list.emplace_back(name, kind == PLAT_FILE ? 1 : 2);
    }
    plat_closedir(pd);
    if (e->list.empty()) {
        delete e;
        return 1;
    }
    // Sorted by name, so the order does not depend on how the file system returns entries.
    std::sort(e->list.begin(), e->list.end());
    h->entries = e;
    h->next = 0;
    h->open = true;
    return 0;
}

// Returns false when entry was filled and true at the end, where entry is blanked. A kind of -1
// takes both files and directories.
bool fio_readdir(fio_dirlist* h, int kind, fio_dirent* entry)
{
    if (h != nullptr && h->open && h->entries != nullptr) {
        while (h->next < h->entries->list.size()) {
            // The position moves on before the tests, so an entry skipped here is not seen again
            // by a later call with another kind.
            const auto& [name, k] = h->entries->list[h->next++];
            if (name == "." || name == "..")
                continue;
            if (kind != -1 && k != kind)
                continue;
            lex_copyn(entry->name, name.c_str(), sizeof entry->name);
            entry->kind = k;
            return false;
        }
    }
    entry->name[0] = '\0';
    entry->kind = 0;
    return true;
}

// May be called repeatedly or on a null handle; clearing the pointer keeps the destructor from
// freeing the list twice.
void fio_closedir(fio_dirlist* h)
{
    if (h == nullptr)
        return;
    delete h->entries;
    h->entries = nullptr;
    h->open = false;
    h->next = 0;
}

// ---- set haverdll ----------------------------------------------------------------

int haver_setdll(const char* path)
{
    // A refused path also clears the setting made before, so no earlier value stays in force.
    if (plat_canread(path) && plat_stat(path) == PLAT_FILE) {
        settings.haverdll = std::string(path).substr(0, 498);
        return 0;
    }
    out_err("\n");
    out_err(std::string(path) + " is not a valid path.\n");
    settings.haverdll.clear();
    return RC_FILENOTFOUND;
}

// Style lists and the stypop command.  A style class's styles are the files
// <class>-<style><ext> in the directories of the ado path (S_ADO) and in
// their subfolders named by the class's first letter; the first file found
// along the path wins.  A file <class>-p#<suffix><ext> stands for the fifteen
// styles p1<suffix> ... p15<suffix>.  The header lines `sequence #` and
// `label text` of a file give its place in the list and its label.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "graph_cmd.h"
#include "zanto/platform/break.h"
#include "zanto/classes/classes.h"
#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/net/netstream.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/graph_cmd/stylelists.h"

namespace {

constexpr std::size_t kMaxEntries = 500;
constexpr std::size_t kNameMax = 32;
constexpr std::int64_t kUnsequenced = INT32_MAX;

// The process-wide state of the style lists: the extension of style files,
// ".style" unless a caller sets another.
struct gsty_state_t {
    std::string ext = ".style";
} gsty_state;
std::string& current_ext = gsty_state.ext;

struct style_entry {
    std::string name, label;
    std::int64_t sequence = kUnsequenced;  // wide, so that p-series numbers never wrap
};

struct collection {
    std::vector<style_entry> entries;
    std::set<std::string> names;
};

std::string default_label(const std::string& name)
{
    std::string l = name;
    if (!l.empty() && l[0] >= 'a' && l[0] <= 'z')
        l[0] = char(l[0] - 'a' + 'A');
    return l;
}

// The words of a text separated by any of seps; a word in double quotes or
// in compound quotes is one word without its quotes.
std::vector<std::string> quoted_words(const char* text, const char* seps)
{
    std::vector<std::string> words;
    const char* p = text;
    for (;;) {
        while (*p && std::strchr(seps, *p))
            ++p;
        if (!*p)
            break;
        if (*p == '"') {
            const char* e = std::strchr(p + 1, '"');
            if (!e)
                e = p + std::strlen(p);
            words.emplace_back(p + 1, std::size_t(e - p - 1));
            p = *e ? e + 1 : e;
        } else if (p[0] == '`' && p[1] == '"') {
            int depth = 0;
            const char* after = tok_skip_cquote(p, &depth);
            const char* e = depth == 0 ? after - 2 : after;
            words.emplace_back(p + 2, std::size_t(e - p - 2));
            p = after;
        } else {
            const char* b = p;
            while (*p && !std::strchr(seps, *p))
                ++p;
            words.emplace_back(b, std::size_t(p - b));
        }
    }
    return words;
}

// Reads the header lines of a style file into e; false when it cannot be opened.
bool read_header(const std::string& path, style_entry& e)
{
    net_stream s;
    if (net_stream_open(s, path.c_str(), NS_READ, true) != 0)
        return false;
    char line[81];
    while (net_stream_readline(s, line, sizeof line) > 0) {
        const std::vector<std::string> w = quoted_words(line, " \t");
        if (w.size() < 2)
            continue;
        if (w[0] == "sequence") {
            int n = 0;
            if (lex_isint(w[1].c_str()) == 0 && lex_atoi(w[1].c_str(), &n) == 0)
                e.sequence = n;
        } else if (w[0] == "label") {
            if (!w[1].empty() && w[1].size() <= kNameMax)
                e.label = w[1];
        }
    }
    net_stream_close(s);
    return true;
}

void add_plain(collection& c, const std::string& name, const std::string& path)
{
    if (c.names.count(name) || c.entries.size() >= kMaxEntries)
        return;
    style_entry e;
    e.name = name;
    e.label = default_label(name);
    if (!path.empty() && !read_header(path, e))
        return;
    c.entries.push_back(e);
    c.names.insert(name);
}

void add_pseries(collection& c, const std::string& suffix, const std::string& path)
{
    style_entry file;
    if (!read_header(path, file))
        return;
    for (int i = 1; i <= 15; ++i) {
        const std::string name = "p" + std::to_string(i) + suffix;
        if (name.size() > kNameMax || c.names.count(name) || c.entries.size() >= kMaxEntries)
            continue;
        style_entry e;
        e.name = name;
        e.label = default_label(name);
        e.sequence = file.sequence + i - 1;
        c.entries.push_back(e);
        c.names.insert(name);
    }
}

// The styles of the class among the files of one directory.
void scan_dir(collection& c, const std::string& dir, const std::string& cls)
{
    fio_dirlist h;
    if (fio_opendir(&h, dir.c_str()) != 0)
        return;
    fio_dirent entry;
    const std::string prefix = cls + "-";
    while (!fio_readdir(&h, 1, &entry)) {
        const std::string file = entry.name;
        if (file.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = file.substr(prefix.size());
        const std::size_t dot = rest.find('.');
        if (dot == std::string::npos || rest.substr(dot) != current_ext)
            continue;
        const std::string style = rest.substr(0, dot);
        if (style.empty() || style.size() > kNameMax)
            continue;
        const std::string path = dir + file;
        if (style.size() >= 2 && style[0] == 'p' && style[1] == '#')
            add_pseries(c, style.substr(2), path);
        else if (style.size() >= 2 && style[0] == 'p' && std::isdigit(static_cast<unsigned char>(style[1])))
            continue;
        else
            add_plain(c, style, path);
    }
    fio_closedir(&h);
}

// The elements of the ado path: separated by blanks and semicolons, each
// possibly in double or compound quotes; one of 500 characters or more ends
// the list.
std::vector<std::string> ado_elements(const char* s)
{
    std::vector<std::string> out;
    for (std::string& e : quoted_words(s, " ;")) {
        if (e.size() >= 500)
            break;
        if (!e.empty())
            out.push_back(std::move(e));
    }
    return out;
}

std::string expand_dir(const std::string& element)
{
    char out[PATH_BUFSIZE] = {};
    prog_sysdir_expand(element.c_str(), out, sizeof out);
    return out;
}

// The global object name of a list (a leading "." names the global itself).
std::string object_name(const std::string& list)
{
    std::size_t b = 0;
    while (b < list.size() && list[b] == '.')
        ++b;
    return list.substr(b);
}

std::string label_name(const std::string& list)
{
    return object_name(list.substr(0, std::min<std::size_t>(list.size(), 26)) + "_LABEL");
}

cls_h find_global(const std::string& name, int* type)
{
    cls_h h = 0;
    *type = 0;
    if (!cls_find(name.c_str(), type, nullptr, &h))
        return 0;
    cls_derefkeys(&h, type, nullptr, nullptr);
    return h;
}

// The array member cls of an instance, empty; created when absent.
cls_h empty_array_member(cls_h inst, const std::string& cls)
{
    cls_h arr = cls_member(inst, cls.c_str());
    if (!arr) {
        if (cls_setmemberarray(inst, cls.c_str()))
            return 0;
        arr = cls_member(inst, cls.c_str());
    }
    int type = 0;
    cls_derefkeys(&arr, &type, nullptr, nullptr);
    if (type != CLS_ARRAY)
        return 0;
    while (cls_arrmaxindex(arr) >= 0)
        if (cls_arrpop(arr))
            return 0;
    return arr;
}

bool store_texts(cls_h arr, const std::vector<style_entry>& entries, bool labels)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (cls_arrsetstr(arr, int(i), (labels ? entries[i].label : entries[i].name).c_str()))
            return false;
    return true;
}

// Builds the lists of the class once: false on success.
bool populate(const std::string& list, const std::string& cls)
{
    const std::string lname = object_name(list), bname = label_name(list);
    int type = 0;
    cls_h obj = find_global(lname, &type);
    if (obj && (type != CLS_INSTANCE || cls_member(obj, cls.c_str())))
        return false;
    const char* ado = mac_find("S_ADO");
    if (!ado)
        return true;
    collection c;
    for (const std::string& element : ado_elements(ado)) {
        const std::string dir = expand_dir(element);
        if (dir.empty())
            continue;
        scan_dir(c, dir, cls);
        if (!cls.empty())
            scan_dir(c, dir + cls[0] + "/", cls);
    }
    std::stable_sort(c.entries.begin(), c.entries.end(), [](const style_entry& a, const style_entry& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.name < b.name;
    });

    // The store's own messages are not shown: a populate fails silently.
    out_classguard quiet;
    out_quiet = OUT_CAPTURE;
    if (!obj && cls_newglobal(&obj, lname.c_str(), "null", false))
        return true;
    const cls_h names = empty_array_member(obj, cls);
    if (!names || !store_texts(names, c.entries, false))
        return true;
    cls_h lobj = find_global(bname, &type);
    if (!lobj && cls_newglobal(&lobj, bname.c_str(), "null", false))
        lobj = 0;
    const cls_h labels = lobj && cls_typeof(lobj) == CLS_INSTANCE ? empty_array_member(lobj, cls) : 0;
    if (!labels || !store_texts(labels, c.entries, true)) {
        cls_dropbyname(lname.c_str(), false);
        cls_dropbyname(bname.c_str(), false);
        return true;
    }
    return false;
}

void drop_if_instance(const std::string& name)
{
    int type = 0;
    if (find_global(name, &type) && type == CLS_INSTANCE)
        cls_dropbyname(name.c_str(), false);
}

// Creates the directory and those of its parents that are missing (a fresh
// home has no ado folder yet), each made writable.
void make_dirs(const std::string& dir)
{
    for (std::size_t at = dir.find_first_of("/\\", 1); at != std::string::npos; at = dir.find_first_of("/\\", at + 1)) {
        const std::string parent = dir.substr(0, at);
        if (plat_stat(parent.c_str()) == PLAT_NONE)
            fio_mkdir(parent.c_str(), true);
    }
    if (plat_stat(dir.c_str()) == PLAT_NONE)
        fio_mkdir(dir.c_str(), true);
}

// stypop stylefile <class> <style> [<ext>]: where the style file is, or
// where a new one may be written.
void stylefile(const std::string& cls, const std::string& style)
{
    res_r_clear();
    const std::string fn = cls + "-" + style + current_ext;
    const std::string letter = fn.substr(0, 1) + "/";
    auto found_in = [&](const std::string& dir, std::string* where) {
        for (const std::string& d : {dir, dir + letter}) {
            if (prog_file_exists((d + fn).c_str())) {
                *where = d;
                return true;
            }
        }
        return false;
    };
    auto writable = [](const std::string& dir) { return net_dirwritable(dir.empty() ? "." : dir.c_str(), false) == 0; };
    auto result = [&](int exists, int updateable, const std::string* path) {
        res_r_scalar("exists", exists);
        res_r_scalar("updateable", updateable);
        if (path)
            res_r_macro("filename", path->c_str());
    };
    std::string where;
    for (const char* word : {"UPDATES", "BASE"}) {
        const std::string dir = expand_dir(word);
        if (!dir.empty() && found_in(dir, &where)) {
            const std::string path = where + fn;
            result(1, 0, &path);
            return;
        }
    }
    for (const char* word : {"SITE", "", "PERSONAL", "PLUS", "OLDPLACE"}) {
        const std::string dir = *word ? expand_dir(word) : std::string();
        if (*word && dir.empty())
            continue;
        if (found_in(dir, &where)) {
            const std::string path = where + fn;
            result(1, writable(where) ? 1 : 0, &path);
            return;
        }
    }
    const std::string personal = expand_dir("PERSONAL");
    bool ok = !personal.empty() && writable(personal);
    if (!ok && !personal.empty()) {
        make_dirs(personal);
        ok = writable(personal);
    }
    if (ok) {
        const std::string path = personal + fn;
        result(0, 1, &path);
    } else {
        result(0, 0, nullptr);
    }
}

std::string next_word() { return tok_next(tok_delims_blank); }

}  // namespace

bool gsty_populate(const char* list, const char* classname)
{
    current_ext = ".style";
    return populate(list ? list : "", classname ? classname : "");
}

bool gsty_populate_ext(const char* list, const char* classname, const char* ext)
{
    if (!ext || std::strlen(ext) > 33)
        return true;
    current_ext = ext;
    return populate(list ? list : "", classname ? classname : "");
}

int cmd_stypop(int)
{
    current_ext = ".style";
    const std::string w = next_word();
    if (w.empty())
        return err_msg(RC_SYNTAX);
    auto word_arg = [](std::string* out, bool required) {
        *out = next_word();
        if (out->empty())
            return required ? err_msg(RC_SYNTAX) : 0;
        return out->size() > kNameMax ? err_msg(RC_SYNTAX) : 0;
    };
    auto nothing_left = [] { return *tok_peek_nonblank() == '\0' ? 0 : err_msg(RC_SYNTAX); };
    std::string list, cls, style, ext;
    if (prs_isabbrev(w.c_str(), "populate", 3)) {
        if (int rc = word_arg(&list, true))
            return rc;
        if (int rc = word_arg(&cls, true))
            return rc;
        if (int rc = word_arg(&ext, false))
            return rc;
        if (int rc = nothing_left())
            return rc;
        if (!ext.empty())
            current_ext = ext;
        populate(list, cls);
        return break_rc;
    }
    if (w == "clear") {
        if (int rc = word_arg(&list, true))
            return rc;
        if (int rc = nothing_left())
            return rc;
        drop_if_instance(object_name(list));
        drop_if_instance(label_name(list));
        return break_rc;
    }
    if (w == "stylefile") {
        if (int rc = word_arg(&cls, true))
            return rc;
        if (int rc = word_arg(&style, true))
            return rc;
        if (int rc = word_arg(&ext, false))
            return rc;
        if (int rc = nothing_left())
            return rc;
        if (!ext.empty())
            current_ext = ext;
        stylefile(cls, style);
        return break_rc;
    }
    out_classguard g;
    out_err("stypop:  unrecognized subcmd " + w + "\n");
    return RC_SYNTAX;
}

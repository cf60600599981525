// The autoloader: a command word that is neither built in nor defined is
// looked for as an ado-file along the ado path (the global S_ADO, with its
// codewords for the system directories and its one-letter subfolders), run as
// a load, and its program then runs.  Also the sysdir and discard commands and
// the eviction of automatically loaded programs beyond the adosize limit.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "interp_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/class_hooks.h"
#include "zanto/interp/est_hooks.h"
#include "zanto/core/fileio.h"
#include "zanto/core/graph_hooks.h"
#include "zanto/render/grwin.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

// Turns a command word into a file on the ado path and runs that file, so that the program it
// defines can then be called. The searches split the global S_ADO afresh at each call, expand
// codewords through directory buffers in interp_state and probe the results in path order; sysdir
// set writes into those same buffers, so a change takes effect at the next search. A nonzero
// adostamp in a program's header is what makes it subject to eviction and discard, and both pass
// over programs that are running. A failed load also discards the idle automatic programs.
constexpr prs_spec discard_syntax{.varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed};

namespace {

// The entries of the ado path: plain text up to ";", or a double-quoted or
// compound-quoted entry.
std::vector<std::string> adopath_entries()
{
    // Blanks before an entry are skipped, but later blanks in an unquoted entry stay part of it.
    // After a closing quote, anything up to the ";" is dropped. With S_ADO as BASE;"/my dir";. the
    // result is BASE, /my dir and a single dot. Two separators in a row yield an empty entry,
    // which expands to an empty prefix and so means the current directory.
    std::vector<std::string> out;
    char buf[5400];
    mac_getn("S_ADO", buf, sizeof buf);
    const char* p = buf;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        std::string e;
        if (p[0] == '`' && p[1] == '"') {
            p = flow_cquote_text(p, e);
            while (*p && *p != ';')
                ++p;
        } else if (*p == '"') {
            ++p;
            while (*p && *p != '"')
                e += *p++;
            if (*p == '"')
                ++p;
            while (*p && *p != ';')
                ++p;
        } else {
            while (*p && *p != ';')
                e += *p++;
        }
        if (*p == ';')
            ++p;
        out.push_back(e);
    }
    return out;
}

}  // namespace

// The pointer leads into interp_state itself, not to a copy: cmd_sysdir stores a new directory
// through it. Codewords match with case, and nullptr tells the caller that the word is no
// codeword, which prog_sysdir_expand takes to mean an ordinary directory.
char* prog_sysdir_field(const char* w)
{
    interp_state_t& st = interp_state;
    if (std::strcmp(w, "ZANTO") == 0)
        return st.progdir;
    if (std::strcmp(w, "UPDATES") == 0)
        return st.sysdir_updates;
    if (std::strcmp(w, "BASE") == 0)
        return st.sysdir_base;
    if (std::strcmp(w, "SITE") == 0)
        return st.sysdir_site;
    if (std::strcmp(w, "PLUS") == 0 || std::strcmp(w, "KRBPLUS") == 0)
        return st.sysdir_plus;
    if (std::strcmp(w, "PERSONAL") == 0)
        return st.sysdir_personal;
    if (std::strcmp(w, "OLDPLACE") == 0)
        return st.sysdir_oldplace;
    return nullptr;
}

// Callers append a file name directly to the result, so an ordinary entry gets a closing slash:
// /x/ado becomes /x/ado/. A codeword's directory is copied as stored, which works for those set by
// cmd_sysdir because it stores them with the slash.
void prog_sysdir_expand(const char* entry, char* out, std::size_t outsize)
{
    if (const char* d = prog_sysdir_field(entry)) {
        std::snprintf(out, outsize, "%s", d);
        return;
    }
    std::string e = entry;
    if (!e.empty() && e.back() != '/')
        e += '/';
    std::snprintf(out, outsize, "%s", e.c_str());
}

// Both tests are needed, since a directory can be readable too.
bool prog_file_exists(const char* path) { return plat_canread(path) && plat_stat(path) == PLAT_FILE; }

bool prog_dir_exists(const char* path) { return plat_stat(path) == PLAT_DIR; }

// Finds the n-th existing match, counting from 1, and leaves out untouched when there are fewer.
// For foo with extension ado, the entry /x is tried as /x/foo.ado and then /x/f/foo.ado; if both
// exist, n = 2 gives the second. A null or empty ext searches for the bare name.
bool prog_adopath_find(const char* name, const char* ext, int n, char* out, std::size_t outsize)
{
    std::string file = name;
    if (ext && *ext) {
        file += '.';
        file += ext;
    }
    const std::size_t extlen = ext ? std::strlen(ext) : 0;
    int found = 0;
    for (const std::string& e : adopath_entries()) {
        // An overlong entry ends the whole search, so the entries after it are not tried either.
        if (e.size() > 464 - extlen)
            break;
        char dir[512];
        prog_sysdir_expand(e.c_str(), dir, sizeof dir);
        const std::string tries[2] = {std::string(dir) + file, std::string(dir) + name[0] + "/" + file};
        for (const std::string& t : tries) {
            if (prog_file_exists(t.c_str()) && ++found == n) {
                std::snprintf(out, outsize, "%s", t.c_str());
                return true;
            }
        }
    }
    return false;
}

// Takes the first match for a complete file name, trying the one-letter subfolder after the
// directory itself. The path is left in the shared fname_buf, so a caller must use or copy it
// before something else fills that buffer.
bool prog_adopath_findfile(const char* filename)
{
    const std::size_t len = std::strlen(filename);
    for (const std::string& e : adopath_entries()) {
        if (e.size() + len > 498)
            break;
        char dir[512];
        prog_sysdir_expand(e.c_str(), dir, sizeof dir);
        const std::string tries[2] = {std::string(dir) + filename, std::string(dir) + filename[0] + "/" + filename};
        for (const std::string& t : tries) {
            if (prog_file_exists(t.c_str())) {
                std::snprintf(fname_buf, sizeof fname_buf, "%s", t.c_str());
                return true;
            }
        }
    }
    return false;
}

// The name is both input and result: it is replaced by the first candidate that exists and fits in
// size, and stays unchanged on failure. Candidates that do not fit are passed over.
bool prog_startfile_find(char* name, std::size_t size, bool progdir_first)
{
    const std::string file = name;
    std::vector<std::string> tries;
    // An absolute name or one starting with "./" says where the file is, so PATH, HOME and the
    // program directory are not searched for it. From /w, "./a.do" is tried only as /w/a.do.
    const bool plain = !path_isabs(file.c_str()) && file.rfind("./", 0) != 0;
    auto dirjoin = [](std::string d, const std::string& f) {
        if (!d.empty() && d.back() != '/')
            d += '/';
        return d + f;
    };
    if (progdir_first && plain)
        tries.push_back(dirjoin(interp_state.progdir, file));
    {
        std::string cwd;
        if (path_isabs(file.c_str()))
            tries.push_back(file);
        else if (plat_getcwd(cwd))
            tries.push_back(dirjoin(cwd, file.rfind("./", 0) == 0 ? file.substr(2) : file));
    }
    if (plain) {
        if (const char* path = plat_getenv("PATH")) {
            std::string p = path;
            std::size_t start = 0;
            for (;;) {
                const std::size_t colon = p.find(':', start);
                const std::string d = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
                // Empty PATH elements are skipped, so "/a::/b" gives just /a and /b.
                if (!d.empty())
                    tries.push_back(dirjoin(d, file));
                if (colon == std::string::npos)
                    break;
                start = colon + 1;
            }
        }
        if (const char* home = plat_getenv("HOME"))
            tries.push_back(dirjoin(home, file));
        tries.push_back(dirjoin(interp_state.progdir, file));
    }
    for (const std::string& t : tries) {
        if (prog_file_exists(t.c_str()) && t.size() < size) {
            std::snprintf(name, size, "%s", t.c_str());
            return true;
        }
    }
    return false;
}

// Unlike the other ado path searches, this one does not look in the one-letter subfolders.
bool prog_adopath_findstart(char* name, std::size_t size)
{
    const std::string file = name;
    for (const std::string& e : adopath_entries()) {
        char dir[512];
        prog_sysdir_expand(e.c_str(), dir, sizeof dir);
        const std::string t = std::string(dir) + file;
        if (prog_file_exists(t.c_str()) && t.size() < size) {
            std::snprintf(name, size, "%s", t.c_str());
            return true;
        }
    }
    return false;
}

int prog_autoload(const char* ext, bool check)
{
    interp_state_t& st = interp_state;
    // A copy, so that the messages after the load still name this word whatever commands the file
    // has run.
    const std::string word = st.cmdword;
    const bool ado = std::strcmp(ext, "ado") == 0;
    if (lex_chkname(word.c_str(), false) != 0) {
        if (ado)
            return out_errline("unrecognized command:  " + word + " invalid command name\n", RC_UNRECOGNIZED);
        return RC_UNRECOGNIZED;
    }
    char path[PATH_BUFSIZE];
    if (!prog_adopath_find(word.c_str(), ext, 1, path, sizeof path))
        return out_errline("unrecognized command:  " + word + "\n", RC_UNRECOGNIZED);

    // The context is pushed at the old depth and popped after the depth is back at that value, so
    // both calls must name the same level. The loading flag is off while the file runs and regains
    // its earlier value even when the load fails.
    if (!prog_ctx_push(st.adoload_depth, !ado, path))
        return err_msg(RC_UNRECOGNIZED);
    ++st.adoload_depth;
    const bool loading = st.loading;
    st.loading = false;
    int rc;
    {
        // The loaded file is read as a `run` level with its path as the file name.
        tok_begin(st.line);
        rc = cmd_do(1);
    }
    st.loading = loading;
    --st.adoload_depth;
    // A failed pop is reported ahead of the load's own return code.
    if (!prog_ctx_pop(st.adoload_depth))
        return 9403;
    if (rc) {
        out_classguard guard;
        out_textin(OUT_COMMAND, "(error occurred while loading " + word + "." + ext + ")\n");
        // Programs defined before the error would otherwise stay behind from a half-finished load.
        prog_discard_auto();
        return rc;
    }
    // A file can run without error and still not define the word it is named after, which the
    // caller would otherwise learn only when running it.
    if (check) {
        bool defined;
        if (ado) {
            defined = prog_find(word.c_str(), st.prog_owner, 1) != nullptr;
        } else {
            bool exists = false;
            defined = prog_find_scoped(word.c_str(), st.prog_owner, &exists) != nullptr;
        }
        if (!defined)
            return out_errline("unrecognized command:  " + word + " not defined by " + word + "." + ext + "\n",
                               RC_UNRECOGNIZED);
    }
    return 0;
}

// ---- Eviction and discard --------------------------------------------------------------

void prog_ado_evict(int stamp)
{
    // Each pass adds up the sizes of the automatic programs afresh and drops the least recently
    // used candidate, until the sum falls below adosize times 1000. With adosize 500, a sum of
    // exactly 500000 still evicts.
    interp_state_t& st = interp_state;
    for (;;) {
        long long sum = 0;
        void* best = nullptr;
        int best_clock = 0;
        // Class-file group being gathered.
        int group_clock = 0;
        bool group_running = false;
        bool in_group = false;
        for (void* q = nobj_next(nullptr, nullptr, NOBJ_PROGRAM, nullptr); q;
             q = nobj_next(q, nullptr, NOBJ_PROGRAM, nullptr)) {
            const prog_hdr* h = prog_header(q);
            if (!h->adostamp)
                continue;
            sum += nobj_capacity(q);
            int clock = 0;
            bool candidate = false;
            // Programs from a class file are judged as one group, which the walk closes at the
            // member without an owner; only that member can be chosen. The group counts as running
            // if one member runs, and its age is that of its latest use. With members last used at
            // 5 and 9 the group's clock is 9, so a plain program last used at 7 goes first.
            if (h->classfile) {
                if (!in_group) {
                    in_group = true;
                    group_clock = 0;
                    group_running = false;
                }
                if (h->lastuse > group_clock)
                    group_clock = h->lastuse;
                group_running = group_running || h->running;
                if (!h->owner[0]) {
                    in_group = false;
                    candidate = !group_running;
                    clock = group_clock;
                }
            } else if (!h->owner[0] && !h->running) {
                candidate = true;
                clock = h->lastuse;
            }
            // A program used at the current clock is spared, and a tie keeps the one met first.
            if (candidate && clock < st.cmd_clock && (!best || clock < best_clock)) {
                best = q;
                best_clock = clock;
            }
        }
        // If the oldest candidate bears the caller's stamp, eviction stops there even when the sum
        // is still over the limit; no younger candidate is tried.
        if (sum < static_cast<long long>(settings.adosize) * 1000 || !best || prog_header(best)->adostamp == stamp)
            return;
        const std::string name = nobj_name(best);
        // Giving up on a failed drop keeps the loop from choosing the same program forever.
        if (!prog_drop(name.c_str()))
            return;
    }
}

// The walk starts over after each successful drop, because the object it would continue from is
// gone. A program that cannot be dropped is passed over, so the loop ends once a full walk removes
// nothing.
void prog_discard_auto()
{
    for (bool again = true; again;) {
        again = false;
        for (void* q = nobj_next(nullptr, nullptr, NOBJ_PROGRAM, nullptr); q;
             q = nobj_next(q, nullptr, NOBJ_PROGRAM, nullptr)) {
            const prog_hdr* h = prog_header(q);
            if (h->adostamp && !h->running && !h->owner[0]) {
                const std::string name = nobj_name(q);
                if (prog_drop(name.c_str())) {
                    again = true;
                    break;
                }
            }
        }
    }
}

// When its discard entry is null, prog_discard clears the results with res_e_clear instead.
est_hooks_t est_hooks;

void prog_discard()
{
    if (prog_hooks.discard)
        prog_hooks.discard();
    if (est_hooks.discard)
        est_hooks.discard();
    else
        res_e_clear();
    nobj_freetype(NOBJ_VARLIST);
    nobj_freetype(NOBJ_LASTGRAPH);
    nobj_freetype(NOBJ_POSTFILE);
    prog_discard_auto();
    // Every class object and its name table go; so do the key registrations.
    if (cls_hooks.reset)
        cls_hooks.reset();
    nobj_freetype(NOBJ_CLASSGLOBALS);
    if (ser_hooks.dropall)
        ser_hooks.dropall();
    grec_streamdelete(grwin_current ? &grwin_current->stream : nullptr);
}

int cmd_discard(int)
{
    if (int rc = prs_standard(discard_syntax))
        return rc;
    prog_discard();
    return 0;
}

// ---- sysdir ------------------------------------------------------------------------------

int cmd_sysdir(int)
{
    // No word at all lists the directories, as does "list" down to its first letter; a further
    // word after it is a syntax error.
    const std::string w = tok_next(tok_delims_blank);
    if (w.empty() || prs_isabbrev(w.c_str(), "list", 1)) {
        if (!w.empty() && *tok_next(tok_delims_blank))
            return err_msg(RC_SYNTAX);
        out_classguard guard(OUT_TEXT2);
        static const char* const words[] = {"ZANTO", "UPDATES", "BASE", "SITE", "PLUS", "PERSONAL", "OLDPLACE"};
        for (const char* c : words) {
            char line[200];
            std::snprintf(line, sizeof line, "%8s:  %s\n", c, prog_sysdir_field(c));
            if (out_text(line))
                return RC_BREAK;
        }
        return break_rc;
    }
    if (w != "set")
        return err_msg(RC_SYNTAX);
    const std::string code = tok_next(tok_delims_blank);
    if (code.empty() || lex_chkname(code.c_str(), true) != 0)
        return RC_SYNTAX;
    // The directory, possibly in double quotes.
    const char* rest = tok_rest();
    while (*rest == ' ')
        ++rest;
    std::string dir;
    const char* p = rest;
    // Quotes allow blanks in the directory. Without them the text ends at the first blank, and the
    // leftover makes /my dir a syntax error.
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            dir += *p++;
        if (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ')
            dir += *p++;
    }
    while (*p == ' ')
        ++p;
    if (dir.empty() || *p)
        return err_msg(RC_SYNTAX);
    if (dir.size() >= 128)
        return out_errline("directory name too long\n", RC_SYNTAX);
    if (dir.back() != '/')
        dir += '/';
    // The length is tested again because the slash may have been added: 127 characters without one
    // pass the first test, become 128 and no longer fit the field with its terminating null.
    if (dir.size() >= 128)
        return out_errline("directory name too long\n", RC_SYNTAX);
    // This must come before the lookup, which would hand out the program directory's buffer for
    // writing.
    if (code == "ZANTO")
        return out_errline("may not reset ZANTO directory\n", RC_SYNTAX);
    char* field = prog_sysdir_field(code.c_str());
    if (!field)
        return err_notfound(code.c_str());
    std::snprintf(field, 128, "%s", dir.c_str());
    return 0;
}

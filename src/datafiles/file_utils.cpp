// The file and operating-system utilities of the command language: `erase`,
// `dir` (also `ls`) and the shell escape (`shell`, `!`, `xshell`).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/core/fileio.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "text_private.h"

namespace {

// The shell run when S_SHELL names none.
constexpr const char* DEFAULT_SHELL = "/bin/sh";

// One listed name with its details. matching builds these from a directory and list_entries prints
// them. cmd_dir picks the directory and pattern, while cmd_erase and cmd_shell work without them.
struct dir_entry {
    std::string name;
    plat_fileinfo info;
};

// The entries of directory dir whose names match pattern, in name order.
std::vector<dir_entry> matching(const std::string& dir, const std::string& pattern)
{
    std::vector<dir_entry> out;
    // cmd_dir cuts "/x*" into an empty directory and the pattern "x*", so an empty dir stands for
    // the root here.
    plat_dir* d = plat_opendir(dir.empty() ? "/" : dir.c_str());
    // A directory that cannot be opened gives the same empty list as one without matches, and
    // cmd_dir relies on that to try its next reading of the name.
    if (d == nullptr)
        return out;
    std::string name;
    plat_kind kind;
    while (plat_readdir(d, name, kind)) {
        if (!plat_fnmatch(pattern.c_str(), name.c_str()))
            continue;
        dir_entry e;
        e.name = name;
        const std::string full = (dir.empty() || dir.back() != '/' ? dir + "/" : dir) + name;
        // An entry whose details cannot be read is still listed, with the kind that the directory
        // read reported.
        if (!plat_getfileinfo(full.c_str(), e.info))
            e.info.kind = kind;
        out.push_back(std::move(e));
    }
    plat_closedir(d);
    // Names compare byte by byte, so "B" comes before "a".
    std::sort(out.begin(), out.end(), [](const dir_entry& a, const dir_entry& b) { return a.name < b.name; });
    return out;
}

// Size in k, M or G units: "%6.1f" and the unit letter.
std::string size_text(std::int64_t bytes)
{
    // The switch at 9999 keeps the number within six characters: 5000 bytes give "   4.9k", and
    // 10485760 bytes (10240k) give "  10.0M". With its unit the text is seven characters, as wide
    // as "  <dir>".
    double v = double(bytes) / 1024.0;
    char unit = 'k';
    if (v >= 9999.0) {
        v = double(bytes) / 1048576.0;
        unit = 'M';
        if (v >= 9999.0) {
            v = double(bytes) / 1073741824.0;
            unit = 'G';
        }
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%6.1f%c", v, unit);
    return buf;
}

int list_entries(const std::vector<dir_entry>& entries, bool wide)
{
    out_classguard keep;
    int onrow = 0;
    for (const dir_entry& e : entries) {
        if (int rc = brk_poll())
            return rc;
        std::string lead = e.info.kind == PLAT_DIR ? "  <dir>" : size_text(e.info.size);
        if (wide) {
            lead += ' ';
        } else {
            char when[48];
            std::snprintf(when, sizeof when, "  %2d/%02d/%02d %2d:%02d  ", e.info.mtime.month, e.info.mtime.day,
                          e.info.mtime.year % 100, e.info.mtime.hour, e.info.mtime.minute);
            lead += when;
        }
        out_textin(OUT_TEXT, lead);
        // Names of up to 18 characters are padded to 18 so that columns line up; a longer one is
        // printed whole.
        const bool longname = e.name.size() >= 19;
        if (longname) {
            out_textin(OUT_RESULT, e.name);
        } else {
            char padded[24];
            std::snprintf(padded, sizeof padded, "%-18s", e.name.c_str());
            out_textin(OUT_RESULT, padded);
        }
        // onrow counts only short names in wide mode, because the earlier tests skip the
        // increment. The third short name ends a row, and so does a long name wherever it falls;
        // both restart the count.
        if (!wide || longname || ++onrow == 3) {
            onrow = 0;
            if (int rc = out_nl())
                return rc;
        }
    }
    // Only a wide listing can get here with a row still open.
    if (onrow > 0)
        return out_nl();
    return break_rc;
}

}  // namespace

int cmd_erase(int)
{
    tok_stateguard guard;
    const std::string line = txt_detail::using_in_front(tok_rest());
    tok_begin(line.c_str());
    if (int rc = prs_standard_plain(prs_required, prs_notallowed))
        return rc;
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    // A URL is turned away while the name is still as typed, before fname_absolute rewrites the
    // buffer.
    if (path_isurl(fname_buf))
        return err_file(608, fname_buf);
    fname_absolute(fname_buf);
    if (plat_stat(fname_buf) == PLAT_NONE)
        return err_file(601, fname_buf);
    return prog_file_erase(fname_buf, true);
}

int cmd_dir(int)
{
    tok_stateguard guard;
    const std::string line = txt_detail::using_in_front(tok_rest());
    tok_begin(line.c_str());
    if (int rc = prs_standard_plain(2, prs_optional))
        return rc;
    const bool wide = prs_opt_find(false, 1, "wide") != 0;
    if (int rc = prs_opt_check())
        return rc;
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    fname_absolute(fname_buf);
    const std::string spec = fname_buf;

    std::vector<dir_entry> entries;
    if (!plat_haswildcard(spec.c_str()) && plat_stat(spec.c_str()) == PLAT_DIR) {
        entries = matching(spec, "*");  // a directory named without wildcards: its contents
    } else {
        const std::size_t slash = spec.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : spec.substr(0, slash);
        std::string pattern = slash == std::string::npos ? spec : spec.substr(slash + 1);
        if (pattern == "*.*")
            pattern = "*";  // "all files", when no file name is given
        // The pattern is empty when the name ends in a slash; the whole name is then tried as a
        // directory below.
        if (!pattern.empty())
            entries = matching(dir, pattern);
        if (entries.empty())
            entries = matching(spec, "*");  // taken as a directory
    }
    if (entries.empty()) {
        // An empty result, an empty directory included, shows a message but is not an error for
        // the caller: the return code is 0.
        err_filepara(nullptr, "not found");
        return 0;
    }
    return list_entries(entries, wide);
}

int cmd_shell(int)
{
    const char* rest = tok_rest();
    if (rest == nullptr)
        rest = "";
    if (interp_state.cmdword[0] == '!' && rest[0] == '!')
        ++rest;  // "!!" is one escape
    const std::string command = lex_skipblanks(rest);
    if (interp_state.batch)
        return err_msg(RC_BATCHIGNORED);

    char shell[PATH_BUFSIZE];
    mac_getn("S_SHELL", shell, sizeof shell);
    // The whole trimmed macro is one program name; words after the first are not split off as
    // arguments. A blank macro selects the default.
    const std::string program = lex_skipblanks(shell)[0] != '\0' ? std::string(lex_trim(shell)) : DEFAULT_SHELL;
    // The command line goes to the shell as one argument: nothing of it is
    // re-read on the way there.
    std::vector<std::string> argv{program};
    // Without a command there is no "-c", so the shell starts with no arguments.
    if (!command.empty()) {
        argv.emplace_back("-c");
        argv.push_back(command);
    }
    // Pending output must go out first, or it could appear after what the shell prints.
    out_flush();
    const int status = plat_runwait(argv);
    if (status == PLAT_RUN_NOTFOUND)
        return err_file(601, program.c_str());
    if (status == PLAT_RUN_FAILED)
        return err_file(603, program.c_str());
    // Only a failure to start the shell is reported; the exit status of a command that ran is
    // dropped.
    return 0;
}

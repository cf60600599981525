// fdasave: the dataset (or selected variables and observations) as a SAS
// transport file with one member, and on request the value labels in use as
// the transport file "formats.xpf" beside it and as a SAS program that
// rebuilds them.
//
// Every file is written under a temporary name in its target's folder and
// renamed into place only when all files of the save are complete, so a
// failed or interrupted save leaves nothing behind and, with `replace`, the
// old files stay until the new ones are whole.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"
#include "xpt_private.h"

namespace {

// One value label in use by the saved numeric variables. oldname is the key under which it is
// looked up in memory, newname the name written to the files: lower case while xpt_rename_labels
// compares candidates, upper case once that returns. flag keeps the first reason found, so a name
// that was too long stays 1 even if it was then also made unique.
struct label_entry {
    std::string oldname;
    std::string newname;
    int flag = 0;  // 0 not reported, 1 too long, 2 made unique, 3 was a SAS format name
};

// What one save works on, filled step by step by cmd_fdasave. newnames runs parallel to vars, so
// newnames[k] is the file name of vars[k], and xpt_write_member relies on that. labels holds each
// label once, in the order of first use. vars and obs must not change after the checks, since the
// writing steps count on what was checked.
struct save_job {
    std::vector<int> vars;  // variables in varlist order
    std::vector<int> obs;   // selected observations
    std::vector<std::string> newnames;
    std::vector<label_entry> labels;
    bool rename = false;
    bool want_xpf = true, want_sas = false;
};

// Changes the ASCII letters only; other bytes, such as those of accented letters, pass through
// whatever the locale.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// name followed by suffix, the suffix overwriting the end when the two
// exceed 8 characters.
std::string fit8(const std::string& name, const std::string& suffix)
{
    // With "longname" and "10" the base is cut to 6 characters and the result is "longna10"; with
    // "abc" and "2" nothing is cut and it is "abc2". The inner min keeps 8 minus the suffix length
    // from wrapping below zero when the suffix itself has more than 8 characters.
    std::string base = name;
    if (base.size() + suffix.size() > 8)
        base.resize(8 - std::min<std::size_t>(suffix.size(), 8));
    return (base + suffix).substr(0, 8);
}

// The counter of value-label names: 0 "a", 1 "b", ..., 9 "j", 10 "ba", ...
std::string letter_counter(int n)
{
    // Maps each decimal digit to a letter, so 10 becomes "10" and then "ba". n must not be
    // negative, as a minus sign would not map to a letter.
    std::string digits = std::to_string(n);
    for (char& c : digits)
        c = char('a' + (c - '0'));
    return digits;
}

// The paragraph of a failed check: "{p 0 4}", the names, then the tail.
void names_paragraph(const std::vector<int>& vars)
{
    // The paragraph is left open on return: the caller adds the rest of the sentence and closes it
    // with "{p_end}".
    out_markupin(OUT_ERROR, "{p 0 4}\n");
    for (std::size_t k = 0; k < vars.size(); ++k) {
        if (k)
            out_text(", ");
        out_text(var_name(vars[k]));
    }
}

// ---- Checks -------------------------------------------------------------------------

int xpt_check_save(const save_job& job)
{
    // Returns 0 or a code whose message is already printed. The three tests over variables each
    // collect every offender before refusing, so that one message names them all. Later steps rely
    // on a return of 0: xpt_write_member takes job.obs.back(), which needs at least one
    // observation.
    if (job.vars.size() > 9999) {
        out_err("too many variables for .xpt format\n");
        return 103;
    }
    if (job.obs.empty()) {
        err_msg(RC_NOOBS);
        return RC_NOOBS;
    }
    std::vector<int> toolong, toolarge, blanks;
    // The type number of a string variable is its width in bytes, so this picks strings of 201
    // bytes and more. The upper bound keeps type codes above DS_STRMAX from being read as widths.
    for (int v : job.vars)
        if (var_type(v) > 200 && var_type(v) <= DS_STRMAX)
            toolong.push_back(v);
    if (!toolong.empty()) {
        names_paragraph(toolong);
        out_text(":  string variable");
        if (toolong.size() > 1)
            out_text("s");
        out_text(" too long for .xpt format\n");
        out_qtx("{p_end}\n");
        return 459;
    }
    for (int v : job.vars) {
        if (var_type(v) != DS_DOUBLE)
            continue;
        for (int i : job.obs) {
            if (brk_poll())
                return break_rc;
            const double x = ds_getnum(v, i);
            // Missing values are not below DS_MISSING, so the first test leaves them out;
            // otherwise they could be taken for numbers beyond the bound. The bound itself is
            // refused too. The break lists a variable once, however many of its values are too
            // large.
            if (x < DS_MISSING && (x >= XPT_HUGE || x <= -XPT_HUGE)) {
                toolarge.push_back(v);
                break;
            }
        }
    }
    if (!toolarge.empty()) {
        names_paragraph(toolarge);
        out_text(":  variable contains |value");
        if (toolarge.size() > 1)
            out_text("s");
        std::string bound;
        nfmt_formatto("%10.0e", XPT_HUGE, bound);
        out_text("| >=" + bound + "; too large for .xpt format\n");
        out_qtx("{p_end}\n");
        return 459;
    }
    std::vector<char> cell(DS_STRMAX + 1);
    for (int v : job.vars) {
        if (!ds_isstrtype(var_type(v)))
            continue;
        for (int i : job.obs) {
            if (brk_poll())
                return break_rc;
            const std::size_t n = std::strlen(ds_getstr(v, i, cell.data()));
            // Text fields in a transport file are filled up with blanks, so a blank at the end of
            // a value could not be told from the filling when the file is read back. The test n >
            // 0 comes first because an empty string has no last character to look at.
            if (n > 0 && cell[n - 1] == ' ') {
                blanks.push_back(v);
                break;
            }
        }
    }
    if (!blanks.empty()) {
        names_paragraph(blanks);
        out_text(":  string variable");
        if (blanks.size() > 1)
            out_text("s");
        out_text(" contain");
        if (blanks.size() == 1)
            out_text("s");
        out_text(" trailing blanks\n");
        out_qtx("{p_end}\n");
        return 459;
    }
    return 0;
}

// ---- Names ---------------------------------------------------------------------------

// The renaming report: returns true when something was reported.
void report_renames(const std::vector<std::pair<std::string, std::string>>& renamed, bool rename, const char* what)
{
    if (renamed.empty())
        return;
    // With rename this is a plain note and the save goes on. Without it the same list is shown as
    // an error with suggested names, and the caller then refuses the save.
    if (rename) {
        out_textin(OUT_TEXT, std::string("the following ") + what + "(s) were renamed in the output file:\n");
        out_nl();
    } else {
        out_markupin(OUT_ERROR, "{p}\n");
        out_text(std::string("the following ") + what + "(s) have names that\n");
        out_text("must be changed to fit into .xpt format:\n");
        out_text("(suggested renamings shown):\n");
        out_nl();
    }
    for (const auto& [oldname, newname] : renamed) {
        // Aligns the old names at their right end in column 32: a name of 5 characters gets 27
        // spaces before it. A name of more than 32 bytes gets none rather than a negative count.
        const int pad = std::max(0, 32 - int(oldname.size()));
        if (rename) {
            out_spacesin(OUT_TEXT, pad);
            out_textin(OUT_RESULT, oldname);
            out_textin(OUT_TEXT, " -> ");
            out_textin(OUT_RESULT, upper(newname));
            out_nlin(OUT_TEXT);
        } else {
            out_spaces(pad);  // in the error class of the paragraph above
            out_text(oldname + " -> " + upper(newname));
            out_nl();
        }
    }
    out_nl();
}

// Called after report_renames, so that the user has the full list of suggested names before the
// refusal.
int refuse_renames()
{
    out_err("specify option rename to save .xpt file with suggested names\n");
    return RC_ALREADYDEFINED;
}

// Gives each variable a file name of at most 8 characters, in four steps: cut and put in lower
// case, replace a reserved name, make it unique among the names already given, and compare it with
// the name in memory. Returns 0, a Break code, or the refusal when names changed and rename was
// not given.
int xpt_rename_vars(save_job& job)
{
    // Looked up after the cut and the change to lower case, so "_N_" matches as well as "_n_". The
    // replacement is made before the test for duplicates, so a dataset that already gave out "unu"
    // still ends up with distinct names.
    static const char* const reserved[][2] = {{"_all_", "uallu"},   {"_cmd_", "ucmdu"}, {"_error_", "uerroru"},
                                              {"_iroc_", "uirocu"}, {"_msg_", "umsgu"}, {"_n_", "unu"}};
    std::vector<std::pair<std::string, std::string>> renamed;
    job.newnames.clear();
    for (int v : job.vars) {
        if (brk_poll())
            return break_rc;
        std::string n = lower(std::string(var_name(v)).substr(0, 8));
        for (const auto& r : reserved)
            if (n == r[0])
                n = r[1];
        const auto taken = [&job](const std::string& s) {
            return std::find(job.newnames.begin(), job.newnames.end(), s) != job.newnames.end();
        };
        // The earlier variable keeps the name and the later one is changed. "longname1" and
        // "longname2" are both cut to "longname"; the second then becomes "longnam2". A following
        // variable that is really called "longnam2" finds that taken and becomes "longnam3". Each
        // try starts from base, not from the last candidate, so suffixes do not pile up.
        if (taken(n)) {
            const std::string base = n;
            for (int k = 2; taken(n); ++k)
                n = fit8(base, std::to_string(k));
        }
        job.newnames.push_back(n);
        // The comparison is with the lower-case form, so "Price" is reported as renamed while
        // "price" is not, although both are written as PRICE.
        if (n != var_name(v))
            renamed.emplace_back(var_name(v), n);
    }
    report_renames(renamed, job.rename, "variable");
    // Only now in upper case, because the tests for reserved and taken names above compare
    // lower-case text.
    for (std::string& n : job.newnames)
        n = upper(n);
    if (!job.rename && !renamed.empty())
        return refuse_renames();
    return 0;
}

// The call is handed 99 and an answer of 99 is read as "no SAS format has this name"; the two
// constants must stay the same.
bool is_sas_format(const std::string& name) { return xpt_sasfmt_kind(99, name.c_str(), nullptr) != 99; }

// Collects the labels of the saved numeric variables and gives each a name usable as a SAS format.
// Duplicates are told apart by letters rather than digits, because a SAS format name may not end
// in a digit.
int xpt_rename_labels(save_job& job)
{
    job.labels.clear();
    for (int v : job.vars) {
        const char* l = ds_vartab.lbl[v - 1];
        if (!l[0] || !ds_isnumtype(var_type(v)))
            continue;
        if (std::any_of(job.labels.begin(), job.labels.end(), [l](const label_entry& e) { return e.oldname == l; }))
            continue;
        // A label without a table in memory stops the save only when a label file is wanted. With
        // vallabfile(none) its name still goes into the variable's description, so it is collected
        // all the same.
        if ((job.want_xpf || job.want_sas) && !lbl_find(l)) {
            out_textin(OUT_ERROR, "value label ");
            return err_notfound(l);
        }
        job.labels.push_back({l, "", 0});
    }
    // Looks only at the first upto entries, the ones whose newname is already set. Labels "yesno1"
    // and "yesno2" both reduce to "yesno"; for the second, counter 0 gives "yesnoa" and changed is
    // true. changed is reset on each call.
    const auto unique = [&job](std::size_t upto, const std::string& base, bool& changed) {
        const auto taken = [&](const std::string& s) {
            for (std::size_t k = 0; k < upto; ++k)
                if (job.labels[k].newname == s)
                    return true;
            return false;
        };
        std::string n = base;
        changed = false;
        for (int k = 0; taken(n); ++k) {
            n = fit8(base, letter_counter(k));
            changed = true;
        }
        return n;
    };
    std::vector<std::pair<std::string, std::string>> renamed;
    for (std::size_t k = 0; k < job.labels.size(); ++k) {
        label_entry& e = job.labels[k];
        if (e.oldname.size() > 8)
            e.flag = 1;
        std::string n = lower(e.oldname.substr(0, 8));
        // The digits are dropped after the cut to 8, since the cut can itself leave digits at the
        // end: "status2010" is cut to "status20" and then becomes "status". The uniqueness test
        // must follow, as dropping digits can make two names equal.
        while (!n.empty() && n.back() >= '0' && n.back() <= '9')
            n.pop_back();
        bool changed = false;
        n = unique(k, n, changed);
        if (changed && !e.flag)
            e.flag = 2;
        // The replacement goes through unique as well: the first such label becomes "user", a
        // second one "usera". The flag is set only if no earlier reason was recorded.
        if (is_sas_format(n)) {
            n = unique(k, "user", changed);
            if (!e.flag)
                e.flag = 3;
        }
        e.newname = n;
        if (e.flag)
            renamed.emplace_back(e.oldname, n);
    }
    report_renames(renamed, job.rename, "value label");
    for (label_entry& e : job.labels)
        e.newname = upper(e.newname);
    if (!job.rename && !renamed.empty())
        return refuse_renames();
    return 0;
}

// Takes the text after the last separator up to its first period, so "out/mydataset.v1.xpt" gives
// "mydataset", which is shortened to "MYDATASE" with a warning. A name without a period is used
// whole, as substr accepts npos as a length.
std::string xpt_dsname(const std::string& path)
{
    std::size_t cut = path.find_last_of("/:\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    name = name.substr(0, name.find('.'));
    if (name.size() > 8) {
        name.resize(8);
        out_markupin(OUT_TEXT, "{p 0 10}\n");
        out_text("warning:\ninternally recorded dataset name was shortened to ");
        out_textin(OUT_RESULT, name);
        out_textin(OUT_TEXT, " in ");
        out_textin(OUT_RESULT, path);
        out_textin(OUT_TEXT, "\n");
        out_qtx("{p_end}\n");
        out_nl();
    }
    return upper(name);
}

// ---- Writing -------------------------------------------------------------------------

bool is_date_format(const char* f)
{
    // Accepts %d and %td, each also with a minus sign after the percent sign; other formats, such
    // as %tc, count as plain numbers. Each character is read only after the one before it has
    // matched, so a short or empty format is not read past its end.
    if (f[0] != '%')
        return false;
    ++f;
    if (*f == '-')
        ++f;
    return f[0] == 'd' || (f[0] == 't' && f[1] == 'd');
}

// The result points into job.labels and holds only while that vector is unchanged. Null means that
// the variable has no label or that it was not collected.
const label_entry* label_of(const save_job& job, int v)
{
    const char* l = ds_vartab.lbl[v - 1];
    if (!l[0])
        return nullptr;
    for (const label_entry& e : job.labels)
        if (e.oldname == l)
            return &e;
    return nullptr;
}

// Writes the member header, one description for each variable, then the observations. The
// descriptions fix the layout that the data loop must follow in the same order: a 5-byte string, a
// number and a 3-byte string sit at positions 0, 5 and 13 of a 16-byte observation. A number takes
// 8 bytes whatever its type in memory.
int xpt_write_member(xpt_writer& w, const save_job& job, const std::string& dsname)
{
    xpt_write_memheader(w, dsname.c_str());
    xpt_write_namestr_header(w, int(job.vars.size()));
    int position = 0;
    std::vector<char> label(VAR_LABELMAX + 2);
    for (std::size_t k = 0; k < job.vars.size(); ++k) {
        const int v = job.vars[k];
        const int t = var_type(v);
        var_getlabeln(v, label.data(), 41);
        if (ds_isstrtype(t)) {
            xpt_write_namestr(w, int(k + 1), job.newnames[k].c_str(), 0, t, position, label.data(), nullptr);
            position += t;
        } else {
            const label_entry* e = label_of(job, v);
            const int kind = is_date_format(ds_vartab.fmt[v - 1]) ? 2 : 1;
            xpt_write_namestr(w, int(k + 1), job.newnames[k].c_str(), kind, 8, position, label.data(),
                              e ? e->newname.c_str() : nullptr);
            position += 8;
        }
    }
    // The file is built of 80-byte records and the descriptions do not end on such a boundary by
    // themselves, so the rest is filled before the observation header, which must start a record.
    xpt_pad_record(w);
    xpt_write_text(w, xpt_obsheader, 80);
    std::vector<char> cell(DS_STRMAX + 1);
    bool all_string = true;
    int total = 0;
    for (int v : job.vars) {
        if (!ds_isstrtype(var_type(v)))
            all_string = false;
        else
            total += var_type(v);
    }
    for (int i : job.obs) {
        if (brk_poll())
            return break_rc;
        for (int v : job.vars) {
            const int t = var_type(v);
            if (ds_isstrtype(t))
                xpt_write_text(w, ds_getstr(v, i, cell.data()), std::size_t(t));
            else
                xpt_put_double(w, ds_getnum(v, i));
        }
        // A write error ends the loop but is not returned here; write_transport learns of it from
        // xpt_end_writer.
        if (w.error)
            break;
    }
    // The last record is filled up with blanks to 80 bytes, so a final observation of blanks that
    // is no longer than a record can look like filling to a reader. A numeric variable or a longer
    // observation rules this out.
    if (all_string && total <= 80) {
        bool blank = true;
        for (int v : job.vars) {
            ds_getstr(v, job.obs.back(), cell.data());
            for (const char* p = cell.data(); *p; ++p)
                if (*p != ' ')
                    blank = false;
        }
        if (blank) {
            out_markupin(OUT_TEXT, "{p 0 10}\n");
            out_text("warning:\n"
                     "due to limitations of the .xpt format, this dataset may read\n"
                     "back into Zanto and other systems with fewer observations\n"
                     "because all variables are string and the last observation contains\n"
                     "all blanks.  One solution would be to add another variable to the\n");
            out_qtx("dataset by typing \"{cmd:gen x=0}\" and then resaving the dataset.\n");
            out_qtx("{p_end}\n");
        }
    }
    return 0;
}

// Labels that go into the files: the table exists, has entries and a text.
// A start value holds a whole number; the labels of the extended missing
// values (.a to .z) have none there and are left out (with a note), so that
// the value-label file reads back.
bool start_holds(std::int32_t code) { return code <= DS_LONG_MAX; }

// The one test for labels worth writing. The transport file, the SAS program and the closing notes
// all go through it, so they agree on which labels are present.
const lbl_table* writable_table(const label_entry& e)
{
    const lbl_table* t = lbl_find(e.oldname.c_str());
    if (!t || t->n == 0 || lbl_maxtextlen(t) == 0)
        return nullptr;
    return t;
}

int xpt_write_formats(xpt_writer& w, const save_job& job)
{
    xpt_write_libheader(w);
    xpt_write_memheader(w, "FORMATS");
    xpt_write_namestr_header(w, 3);
    // The three fields start at 0, 8 and 20 and make 60 bytes an entry; the widths 8, 12 and 40
    // must match those passed to xpt_write_text in the loop below.
    xpt_write_namestr(w, 1, "FMTNAME", 0, 8, 0, "", nullptr);
    xpt_write_namestr(w, 2, "START", 0, 12, 8, "", nullptr);
    xpt_write_namestr(w, 3, "LABEL", 0, 40, 20, "", nullptr);
    xpt_pad_record(w);
    xpt_write_text(w, xpt_obsheader, 80);
    for (const label_entry& e : job.labels) {
        const lbl_table* t = writable_table(e);
        if (!t)
            continue;
        for (int k = 0; k < t->n; ++k) {
            if (brk_poll())
                return break_rc;
            const char* text = nullptr;
            std::int32_t code = 0;
            lbl_entryref(t, k, &text, &code);
            if (!start_holds(code))
                continue;
            char start[16];
            // Twelve columns hold any 32-bit value, the longest having 11 characters with its
            // sign, and the buffer leaves room for the terminator.
            std::snprintf(start, sizeof start, "%-12d", code);
            xpt_write_text(w, e.newname.c_str(), 8);
            xpt_write_text(w, start, 12);
            xpt_write_text(w, text, 40);
        }
    }
    return 0;
}

// Builds the program as text: it copies the data file into the current folder, then defines one
// format for each label. The names are the renamed ones from xpt_rename_labels, so they match the
// format names stored with the variables.
std::string xpt_sascode(const save_job& job, const std::string& datafile)
{
    std::string cwd;
    win_getcwd(cwd);
    if (cwd.empty() || cwd.back() != '/')
        cwd += '/';
    std::string s = "\nlibname datapath '" + cwd + "' ;\n";
    s += "libname xptfile xport '" + datafile + "' ;\n\n";
    s += "proc copy in = xptfile out = datapath ;\n\n";
    s += "proc format library = work ;\n";
    for (const label_entry& e : job.labels) {
        const lbl_table* t = writable_table(e);
        if (!t)
            continue;
        s += "    value " + e.newname;
        for (int k = 0; k < t->n; ++k) {
            const char* text = nullptr;
            std::int32_t code = 0;
            lbl_entryref(t, k, &text, &code);
            if (!start_holds(code))
                continue;
            char head[24];
            std::snprintf(head, sizeof head, "\n%12d = '", code);
            s += head;
            s += std::string(text).substr(0, 40);
            s += "'";
        }
        s += " ;\n\n";
    }
    s += "quit ;\n";
    return s;
}


// The files of one save: each written under a temporary name that its
// owner erases on every way out short of its placing, and placed over dest,
// the file the target names (the file a link names), only once every file
// of the save is complete.
struct output_file {
    // target is the name as the user gave it and serves for messages; dest is what settle_target
    // made of it, and the temporary is created for that.
    std::string target, dest;
    fio_pendingfile out;
    bool written = false;  // complete and closed, waiting to be placed
};

// Where f is written: a regular file (a device or FIFO is refused, a link
// followed); 0 or the code after its message.
int settle_target(output_file& f, bool replace)
{
    plat_kind kind = PLAT_NONE;
    return fio_writetarget(f.target.c_str(), FIO_WRITE | FIO_REGULAR | (replace ? FIO_REPLACE : 0), f.dest, kind);
}

// Writes a transport file through write(w) into f's temporary and closes
// it: 0, the code write returned (a Break), or the code of what failed
// after the message.
template <class Body>
int write_transport(output_file& f, Body write)
{
    if (!f.out.create(f.dest))
        return fio_writefailed(f.target.c_str(), 603);
    xpt_writer w;
    w.fd = f.out.fd();
    xpt_stamp(w.stamp);
    fio_clearerr();
    // The writer is ended even when write was broken off, and the code from write goes before any
    // write error. written is set only after a successful close, because cmd_fdasave places just
    // the files so marked.
    const int rc = write(w);
    const bool failed = xpt_end_writer(w);
    fio_clearerr();
    if (rc)
        return rc;
    if (failed || !f.out.close(false))
        return err_file(693, f.target.c_str());
    f.written = true;
    return 0;
}

// Decides the form of the line: true when a varlist comes first.
bool varlist_form(const char* line)
{
    // Reads the line ahead to choose between the two forms. "price mpg using cars" contains the
    // word using and has a varlist; "cars, replace" does not, and the caller then parses it as
    // "using cars, replace".
    tok_posguard keep;
    tok_begin(line);
    const std::string first = tok_next(tok_delims_std);
    if (prs_is_stopword(first.c_str()))
        return true;
    for (std::string w = first; !w.empty(); w = tok_next(tok_delims_std))
        if (w == "using")
            return true;
    return false;
}

}  // namespace

// Works in stages whose order matters: parse, settle the names, select and check the data, rename,
// write the temporaries, and only then place them. Up to the placing, a return leaves the existing
// files untouched. Removal of old label files comes last, so a failed replacing save does not
// delete them.
int cmd_fdasave(int)
{
    tok_stateguard guard;
    const std::string rest = tok_rest() ? tok_rest() : "";
    if (ds_nvar() == 0)
        return err_msg(RC_NOTFOUND);
    const bool form1 = varlist_form(rest.c_str());
    const std::string line = form1 ? rest : "using " + rest;
    prs_spec_reset();
    tok_begin(line.c_str());
    if (const int rc = prs_standard(
            {.varlist = form1 ? prs_required : prs_notallowed, .using_file = prs_required, .options = prs_allowed}))
        return rc;
    if (ds_nobs() == 0) {
        err_msg(RC_NOOBS);
        return RC_NOOBS;
    }

    save_job job;
    const bool replace = prs_opt_find(false, 7, "replace") != 0;
    job.rename = prs_opt_find(false, 6, "rename") != 0;
    char which[33] = {};
    prs_opt_string("vallabfile", 3, which, sizeof which);
    const std::string vw = lex_trim(which);
    if (prs_opt_check())
        return RC_SYNTAX;
    // "sas" and longer beginnings of "sascode" are accepted, while "sascodes" is not, as its
    // eighth letter has nothing to match. "both" sets only want_sas because want_xpf is true from
    // the start.
    if (vw.empty() || vw == "xpf") {
        job.want_xpf = true;
    } else if (vw.size() >= 3 && std::string("sascode").compare(0, vw.size(), vw) == 0) {
        job.want_xpf = false;
        job.want_sas = true;
    } else if (vw == "both") {
        job.want_sas = true;
    } else if (vw == "none") {
        job.want_xpf = false;
    } else {
        return err_msg(RC_SYNTAX);
    }

    if (form1) {
        for (int k = 0; k < prs_cmd.vl_count; ++k)
            job.vars.push_back(prs_vl_var(k));
    } else {
        for (int v = 1; v <= var_esamplelast(); ++v)
            job.vars.push_back(v);
    }
    if (job.vars.empty())
        return err_msg(RC_NOTFOUND);

    // File names.
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    if (int rc = fname_defext("xpt"))
        return rc;
    output_file data, xpf, sas;
    data.target = fname_buf;
    const std::size_t n = data.target.size();
    // "cars.xpt" gives "cars.sas" by keeping the period, "cars.v5" gives "cars.v5.sas", and a name
    // ending in a period gets no second one.
    if (n >= 4 && data.target.compare(n - 4, 4, ".xpt") == 0)
        sas.target = data.target.substr(0, n - 3) + "sas";
    else
        sas.target = data.target + (data.target.back() == '.' ? "" : ".") + "sas";
    const std::size_t cut = data.target.find_last_of("\\/:");
    // The name is fixed, so saves into one folder share this file: "out/cars.xpt" and
    // "out/trees.xpt" both lead to "out/formats.xpf".
    xpf.target = cut == std::string::npos ? "formats.xpf" : data.target.substr(0, cut + 1) + "formats.xpf";
    if (int rc = settle_target(data, replace))
        return rc;

    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (brk_poll())
            return break_rc;
        if (prs_ifobs(i))
            job.obs.push_back(i);
    }
    if (const int rc = xpt_check_save(job))
        return rc;
    if (const int rc = xpt_rename_vars(job))
        return rc;
    if (const int rc = xpt_rename_labels(job))
        return rc;
    const bool labels = !job.labels.empty();
    // Without replace an existing value-label file or program refuses the
    // save before anything is written.
    if (labels && !replace) {
        if (job.want_xpf && plat_stat(xpf.target.c_str()) != PLAT_NONE)
            return err_file(602, xpf.target.c_str());
        if (job.want_sas && plat_stat(sas.target.c_str()) != PLAT_NONE)
            return err_file(602, sas.target.c_str());
    }

    // The data file, then the value labels; an early return leaves every
    // target as it was (the owners erase what was written).
    if (const int rc = write_transport(data, [&](xpt_writer& w) {
            xpt_write_libheader(w);
            return xpt_write_member(w, job, xpt_dsname(data.target));
        }))
        return rc;
    if (labels && job.want_xpf) {
        if (const int rc = settle_target(xpf, true))
            return rc;
        if (const int rc = write_transport(xpf, [&](xpt_writer& w) { return xpt_write_formats(w, job); }))
            return rc;
    }
    if (labels && job.want_sas) {
        // Replacing is allowed here even without the option, because that case has already been
        // refused above if the file existed.
        if (const int rc = settle_target(sas, true))
            return rc;
        if (!sas.out.create(sas.dest))
            return fio_writefailed(sas.target.c_str(), 603);
        const std::string text = xpt_sascode(job, data.target);
        fio_clearerr();
        const bool failed = fio_writechk(sas.out.fd(), text.data(), text.size());
        fio_clearerr();
        if (failed || !sas.out.close(false))
            return err_file(699, sas.target.c_str());
        sas.written = true;
    }

    // Every file is complete: move them into place.
    for (output_file* f : {&data, &xpf, &sas})
        if (f->written && !f->out.place())
            return fio_writefailed(f->target.c_str(), 608);
    // A replacing save leaves no stale value-label file or program beside it.
    if (replace) {
        // Covers files not written for whatever reason: no labels in use, or a vallabfile choice
        // that leaves one out. With vallabfile(sascode), for instance, an existing formats.xpf in
        // the folder is removed.
        for (output_file* f : {&xpf, &sas})
            if (!f->written)
                fio_eraseregular(f->target.c_str());
    }
    err_file(697, data.target.c_str());
    if (labels) {
        if (sas.written)
            err_file(697, sas.target.c_str());
        if (xpf.written)
            err_file(697, xpf.target.c_str());
        if (sas.written || xpf.written) {
            for (const label_entry& e : job.labels) {
                const lbl_table* t = writable_table(e);
                if (!t)
                    continue;
                bool left_out = false;
                // Stops at the first label left out, so each value label gets at most one note.
                // Only the code is needed, hence the null for the text.
                for (int k = 0; k < t->n && !left_out; ++k) {
                    std::int32_t code = 0;
                    lbl_entryref(t, k, nullptr, &code);
                    left_out = !start_holds(code);
                }
                if (!left_out)
                    continue;
                out_classguard keep;
                out_textin(OUT_TEXT,
                           "(note: value label " + e.oldname + ": labels of missing values .a to .z not saved)\n");
            }
        }
    }
    return 0;
}

// fdause and fdadescribe: SAS transport files read into memory or listed.
// SAS formats become display formats or value-label names; the value labels
// themselves come from the transport file "formats.xpf" beside the data file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/core/fileio.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"
#include "xpt_private.h"
#include "dta_private.h"


namespace {

// Observation length and the offset of each variable in it; 1000 when the
// sum does not fit.
int layout_obs(const std::vector<xpt_varinfo>& vars, std::vector<std::size_t>& offsets, std::size_t& obslen)
{
    // The sum is kept in 64 bits and tested after each addition, so an excess is caught before it
    // can wrap. Lengths 8, 20 and 8 give the offsets 0, 8 and 28 and an observation length of 36.
    std::int64_t sum = 0;
    offsets.clear();
    for (const xpt_varinfo& v : vars) {
        offsets.push_back(std::size_t(sum));
        sum += v.length;
        if (sum > std::numeric_limits<std::int32_t>::max())
            return err_msg(RC_LIMIT);
    }
    obslen = std::size_t(sum);
    return 0;
}

// The buffer of one observation; 909 when memory fails.
int alloc_obs(std::vector<unsigned char>& obs, std::size_t obslen)
{
    try {
        // At least one byte is allocated, so that obs.data() points to real storage even when the
        // observation length is 0.
        obs.resize(std::max<std::size_t>(obslen, 1));
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    return 0;
}

// Reads the observation header and lays out the observations: offsets,
// length and a buffer for one.
int start_obs(xpt_reader& r, const std::vector<xpt_varinfo>& vars, std::vector<std::size_t>& offsets,
              std::size_t& obslen, std::vector<unsigned char>& obs)
{
    // The observation header stands between the variable descriptions and the data, so the
    // descriptions must have been read before this call. After success xpt_read can be called for
    // the first observation.
    if (const int rc = xpt_read_obsheader(r))
        return rc;
    if (const int rc = layout_obs(vars, offsets, obslen))
        return rc;
    return alloc_obs(obs, obslen);
}

// Text of a string field: cut to width, trailing blanks removed.
void string_field(const unsigned char* p, std::size_t width, char* out)
{
    // out needs width + 1 bytes, as the terminator goes after a full field. A zero byte inside the
    // field ends the text early, and a field of blanks becomes an empty string.
    std::memcpy(out, p, width);
    out[width] = '\0';
    std::size_t n = std::strlen(out);
    while (n > 0 && out[n - 1] == ' ')
        out[--n] = '\0';
}

// Adds one dataset variable for each entry, in file order. xpt_read_obs depends on this: it stores
// entry k under variable number k + 1, which holds when the dataset had no variables before.
// Strings longer than DS_STRUSER are created at that length, and what is not a string becomes a
// double.
int xpt_make_vars(const std::vector<xpt_varinfo>& vars)
{
    for (const xpt_varinfo& x : vars) {
        if (brk_poll())
            return break_rc;
        const int type = x.kind == 0 ? std::min<int>(x.length, DS_STRUSER) : DS_DOUBLE;
        if (const int rc = var_add(x.name, type))
            return rc;
        const int v = ds_nvar();
        if (x.label[0])
            var_setlabel(v, x.label);
        if (x.vlname[0]) {
            if (const int rc = lex_chkname(x.vlname, true))
                return rc;
            std::snprintf(ds_vartab.lbl[v - 1], 33, "%s", x.vlname);
        }
        // Kind 2 is a date; the doubled percent sign stores the format as the two characters %d.
        // Other kinds keep the format they got when the variable was added.
        if (x.kind == 2)
            std::snprintf(ds_vartab.fmt[v - 1], NFMT_BUFLEN, "%%d");
        if (x.kind == 0 && x.length > DS_STRUSER) {
            char buf[120];
            std::snprintf(buf, sizeof buf, "note: %s was str%d, now truncated to str80\n", x.name, int(x.length));
            out_textin(OUT_TEXT, buf);
        }
    }
    return 0;
}

// Appends observations to the dataset until the reader has no more. A failure midway leaves the
// rows stored so far, so the caller has to discard the dataset, as cmd_fdause does.
int xpt_read_obs(xpt_reader& r, const std::vector<xpt_varinfo>& vars)
{
    std::vector<std::size_t> offsets;
    std::size_t obslen = 0;
    std::vector<unsigned char> obs;
    if (const int rc = start_obs(r, vars, offsets, obslen, obs))
        return rc;
    char text[DS_STRUSER + 1];
    for (;;) {
        if (brk_poll())
            return break_rc;
        const int rc = xpt_read(r, true, obs.data(), obslen);
        // Code 459 is passed on as an error, whereas another nonzero code ends the loop and counts
        // as the end of the data. The loops in read_labelfile and xpt_describe_member treat
        // xpt_read in the same way.
        if (rc == 459)
            return rc;
        if (rc)
            break;
        // Success is judged by whether room now exists, not by the code of ds_growobs; 901 stands
        // in when growth failed without a code of its own.
        if (ds_obsarea.nobs >= ds_obsarea.mobs) {
            const int g = ds_growobs(1);
            if (ds_obsarea.nobs >= ds_obsarea.mobs)
                return err_msg(g ? g : 901);
        }
        const int i = ++ds_obsarea.nobs;
        for (std::size_t k = 0; k < vars.size(); ++k) {
            const xpt_varinfo& x = vars[k];
            const unsigned char* p = obs.data() + offsets[k];
            const int v = int(k) + 1;
            if (x.kind == 0) {
                string_field(p, std::min<std::size_t>(std::size_t(x.length), DS_STRUSER), text);
                ds_putstrz(v, i, text);
            } else {
                // A number may be stored in fewer than 8 bytes, with its low-order bytes dropped.
                // The bytes present go to the front and the rest stay zero: with length 3, b[0] to
                // b[2] come from the file and b[3] to b[7] are 0, which gives xpt_get_double the
                // full-width form.
                unsigned char b[8] = {};
                std::memcpy(b, p, std::size_t(x.length));
                double value = 0;
                if (const int e = xpt_get_double(b, &value))
                    return e;
                ds_putnum(v, i, value);
            }
        }
    }
    return 0;
}

int invalid_labelfile(const std::string& file)
{
    out_markupin(OUT_ERROR, "{p}\n");
    out_text(file + " is not a valid value label file\n");
    out_qtx("{p_end}\n");
    return 610;
}

// Widens the display format of the variables carrying the label.
void widen_for(const std::string& name)
{
    const lbl_table* t = lbl_find(name.c_str());
    if (!t)
        return;
    // The width comes from the longest label text, so this belongs after the last entry of the
    // label has been inserted.
    const int width = lbl_maxtextlen(t);
    for (int v = 1; v <= ds_nvar(); ++v)
        if (name == ds_vartab.lbl[v - 1])
            nfmt_widen(ds_vartab.fmt[v - 1], width);
}

// Turns one member of the label file, found without giving a name, into value labels, one row for
// one value and its text. The rows of a format must stand together: a change of fmtname starts a
// new label and a name that already exists is refused, so the sequence A, B, A fails at the third
// row with 610. Labels made before a failure are not removed here.
int read_labelfile(xpt_reader& r, const std::string& file)
{
    if (const int rc = xpt_read_libheader(r))
        return rc;
    xpt_member m;
    if (const int rc = xpt_find_member(nullptr, m, r))
        return rc;
    if (const int rc = xpt_read_namestr_header(r, m))
        return rc;
    std::vector<xpt_varinfo> vars;
    if (const int rc = xpt_read_namestrs(r, m, vars, false))
        return rc;
    struct col {
        const char* name;
        int maxlen;
        bool required;
        int index = -1;
    };
    // The order of this table is fixed by the code below, which uses cols[0] to cols[4] by
    // position. maxlen is the greatest string length accepted, and index stays -1 for an optional
    // column that the file lacks.
    col cols[] = {
        {"fmtname", 8, true}, {"start", 199, true}, {"label", 40, true}, {"end", 199, false}, {"type", 199, false}};
    for (col& c : cols) {
        // The comparison is exact, so the names must arrive in lower case. The scan does not stop
        // at a match: of several equal names the last is used.
        for (std::size_t k = 0; k < vars.size(); ++k)
            if (std::strcmp(vars[k].name, c.name) == 0)
                c.index = int(k);
        if (c.index < 0) {
            if (c.required)
                return invalid_labelfile(file);
            continue;
        }
        const xpt_varinfo& x = vars[std::size_t(c.index)];
        if (x.kind != 0 || x.length > c.maxlen)
            return invalid_labelfile(file);
    }
    std::vector<std::size_t> offsets;
    std::size_t obslen = 0;
    std::vector<unsigned char> obs;
    if (const int rc = start_obs(r, vars, offsets, obslen, obs))
        return rc;
    // Returns a column's text from the observation now in obs, or an empty string for an absent
    // column. Lowering A to Z lets format names and the type be compared without regard to case.
    const auto get = [&](const col& c, bool lower) {
        if (c.index < 0)
            return std::string();
        const xpt_varinfo& x = vars[std::size_t(c.index)];
        std::vector<char> t(std::size_t(x.length) + 1);
        string_field(obs.data() + offsets[std::size_t(c.index)], std::size_t(x.length), t.data());
        std::string s = t.data();
        if (lower)
            for (char& ch : s)
                if (ch >= 'A' && ch <= 'Z')
                    ch = char(ch - 'A' + 'a');
        return s;
    };
    std::string current;
    bool any = false;
    for (;;) {
        if (brk_poll())
            return break_rc;
        const int rc = xpt_read(r, true, obs.data(), obslen);
        if (rc == 459)
            return rc;
        if (rc)
            break;
        const std::string fmtname = get(cols[0], true), start = get(cols[1], false), label = get(cols[2], false);
        if (cols[3].index >= 0 && get(cols[3], false) != start) {
            out_markupin(OUT_ERROR, "{p}\n");
            out_text("start and end variables are not identical in " + file + " for " + fmtname +
                     " format;\nvalue label ranges not allowed\n");
            out_qtx("{p_end}\n");
            return 610;
        }
        if (cols[4].index >= 0 && get(cols[4], true) != "n") {
            out_markupin(OUT_ERROR, "{p}\n");
            out_text("\"type\" variable not equal to \"N\" in " + file + " for " + fmtname +
                     " format; value labels only\nallowed for numeric variables\n");
            out_qtx("{p_end}\n");
            return 610;
        }
        // A new fmtname closes the label before it. Its variables are widened now because its
        // longest text is known only after its last row; the final label gets the same after the
        // loop.
        if (!any || fmtname != current) {
            if (any)
                widen_for(current);
            if (lbl_find(fmtname.c_str()) || fmtname.size() > 8 || lex_chkname(fmtname.c_str(), false) != 0) {
                out_err(file + " is not a valid value label file\n");
                return 610;
            }
            if (!lbl_alloc(fmtname.c_str(), 0, 0))
                return lbl_lasterror();
            current = fmtname;
            any = true;
        }
        double value = 0;
        // Files saved before the labels of extended missing values were left
        // out hold them under their 32-bit codes, above the largest long:
        // only such an entry is passed over.
        if (lex_atod(start.c_str(), &value, true) == 0 && value > DS_LONG_MAX && value <= 2147483647.0 &&
            value == double(std::int64_t(value)))
            continue;
        if (lex_atod(start.c_str(), &value, true) != 0 || lbl_checkvalue(value, false) != 0) {
            out_err(file + " is not a valid value label file\n");
            return 610;
        }
        lbl_table* t = lbl_find(current.c_str());
        // A negative result encodes the insertion point p as -p - 1: a result of -3 means insert
        // at 2. A value already present gives 0 or more and is left alone, so the first text given
        // for a value wins.
        const int pos = lbl_search(t, value, nullptr, 0);
        if (pos < 0 && !lbl_insert(t, -pos - 1, value, label.c_str()))
            return lbl_lasterror();
    }
    if (any)
        widen_for(current);
    return 0;
}

// Lists one member and leaves N, k and size as results. The number of observations is found by
// reading through them, which also brings the reader to where xpt_next_member can continue.
int xpt_describe_member(xpt_reader& r, const xpt_member& mem0)
{
    xpt_member m = mem0;
    if (const int rc = xpt_read_namestr_header(r, m))
        return rc;
    std::vector<xpt_varinfo> vars;
    if (const int rc = xpt_read_namestrs(r, m, vars, false))
        return rc;
    std::vector<std::size_t> offsets;
    std::size_t obslen = 0;
    std::vector<unsigned char> obs;
    if (const int rc = start_obs(r, vars, offsets, obslen, obs))
        return rc;
    double nobs = 0;
    for (;;) {
        if (brk_poll())
            return break_rc;
        const int rc = xpt_read(r, true, obs.data(), obslen);
        if (rc == 459)
            return rc;
        if (rc)
            break;
        ++nobs;
    }
    // The size is computed, not taken from the file: 4 bytes per observation, plus 8 for each
    // non-string variable and the capped length of each string. Two numbers and a str20 give 40
    // bytes, so 100 observations show a size of 4000.
    double width = 4;
    for (const xpt_varinfo& x : vars)
        width += x.kind == 0 ? std::min<int>(x.length, DS_STRUSER) : 8;
    const double size = nobs * width;

    const auto number = [](const char* label, double v) {
        std::string s;
        nfmt_formatto("%16.0fc", v, s);
        out_textin(OUT_TEXT, label);
        out_textin(OUT_RESULT, s);
        out_class = OUT_TEXT;  // kept on purpose: the caller's prints go on in the text class
    };
    out_nlin(OUT_TEXT);
    out_qtx("{p}\n");
    out_text("data from\n");
    out_textin(OUT_RESULT, r.filename);
    out_textin(OUT_TEXT, ",\nmember(");
    out_textin(OUT_RESULT, m.name);
    out_textin(OUT_TEXT, ")\n");
    out_qtx("{p_end}\n");
    number("  obs: ", nobs);
    out_spaces(13);
    out_text(m.stamp);
    out_nl();
    number(" vars: ", double(m.nvar));
    if (m.stamp[0]) {
        out_spaces(13);
        out_text("(date shown exactly as recorded in file)");
    }
    out_nl();
    number(" size: ", size);
    out_nl();
    out_qtx("{hline 76}\n");
    out_text("variable    variable     value\n");
    out_text("  name        type       label      variable label\n");
    out_qtx("{hline 76}\n");
    // Indexed by kind. Strings, kind 0, are handled before the lookup, so the null entry is not
    // read.
    static const char* const kinds[] = {nullptr, "numeric", "date", "time", "datetime"};
    for (const xpt_varinfo& x : vars) {
        out_textin(OUT_RESULT, x.name);
        out_markupin(OUT_TEXT, "{col 13}");
        if (x.kind == 0)
            out_text("str" + std::to_string(std::min<int>(x.length, DS_STRUSER)));
        else
            out_text(x.kind >= 1 && x.kind <= 4 ? kinds[x.kind] : "unknown");
        if (x.vlname[0]) {
            out_qtx("{col 25}");
            out_text(x.vlname);
        }
        if (x.label[0]) {
            out_qtx("{col 37}");
            out_textin(OUT_RESULT, x.label);
            out_class = OUT_TEXT;  // kept on purpose: the row's new line and what follows are text
        }
        if (out_nl())
            return break_rc;
    }
    out_qtx("{hline 76}\n");
    res_r_scalar("N", nobs);
    res_r_scalar("k", double(m.nvar));
    res_r_scalar("size", size);
    return 0;
}

// The command line of both commands: "using" in front, options only.
int parse_line(bool use, bool& clear, char* member, bool& vallabels)
{
    // The word is put in front so that the standard parser, which is told to require a using file,
    // accepts a bare file name. A null from tok_rest becomes an empty line.
    const std::string line = std::string("using ") + (tok_rest() ? tok_rest() : "");
    tok_begin(line.c_str());
    if (const int rc = prs_standard_plain(prs_required, prs_optional))
        return rc;
    if (use) {
        clear = prs_opt_find(false, 5, "clear") != 0;
        if (prs_opt_find(false, 7, "replace"))
            clear = true;
        vallabels = prs_opt_onoff("vallabels", 3, 1) != 0;
    }
    char raw[9] = {};
    prs_opt_string("member", 1, raw, sizeof raw);
    std::snprintf(member, 9, "%s", lex_trim(raw));
    if (const int rc = prs_opt_check())
        return rc;
    // The name travels in the shared fname_buf: fname_defext completes it there and open_reader
    // picks it up, so nothing may overwrite the buffer in between.
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    return fname_defext("xpt");
}

// Opens the file named in fname_buf for a reader; 0 or the open's code.
int open_reader(xpt_reader& r)
{
    r.filename = fname_buf;
    const int fd = fio_open(fname_buf, 0);
    if (fd < 0)
        return -fd;
    r.fd = fd;
    return 0;
}

}  // namespace

// The calls follow the layout of the file and cannot be reordered, since each reads on from where
// the one before stopped. The caller clears the dataset first and clears it again if this fails.
int xpt_load(xpt_reader& r, const char* member, bool vallabels)
{
    if (const int rc = xpt_read_libheader(r))
        return rc;
    xpt_member m;
    if (const int rc = xpt_find_member(member, m, r))
        return rc;
    if (const int rc = xpt_read_namestr_header(r, m))
        return rc;
    std::vector<xpt_varinfo> vars;
    if (const int rc = xpt_read_namestrs(r, m, vars, vallabels))
        return rc;
    if (const int rc = xpt_make_vars(vars))
        return rc;
    ds_obsarea.nvar_committed = ds_obsarea.nvar;
    return xpt_read_obs(r, vars);
}

// Does nothing unless a loaded variable carries a value-label name. A label file that cannot be
// opened gives a warning and 0, so the data stay loaded; one that opens but is bad returns its
// error, and cmd_fdause then drops the data.
int xpt_read_formats(const std::string& datafile)
{
    bool any = false;
    for (int v = 1; v <= ds_nvar(); ++v)
        if (ds_vartab.lbl[v - 1][0])
            any = true;
    if (!any)
        return 0;
    const std::size_t cut = datafile.find_last_of("\\/:");
    std::string first = cut == std::string::npos ? "formats.xpf" : datafile.substr(0, cut + 1) + "formats.xpf";
    std::string path = first, second;
    int fd = fio_open(path.c_str(), FIO_QUIET);
    // 11 is the length of formats.xpf; cutting it off leaves the folder, to which the upper-case
    // name is added for file systems that tell the cases apart.
    if (fd < 0 && path.size() >= 11) {
        second = path.substr(0, path.size() - 11) + "FORMATS.xpf";
        path = second;
        fd = fio_open(path.c_str(), FIO_QUIET);
    }
    if (fd < 0) {
        out_markupin(OUT_TEXT, "{p 0 10}\n");
        out_text("Warning:  file " + datafile + " contains variables with value\nlabels, but value label file\n" +
                 first + " or " + second + " could not be opened\n");
        out_qtx("{p_end}\n");
        return 0;
    }
    xpt_reader r;
    r.fd = fd;
    r.filename = path;
    const int rc = read_labelfile(r, path);
    fio_close(fd);
    return rc;
}

int xpt_describe(xpt_reader& r, const char* member)
{
    if (const int rc = xpt_read_libheader(r))
        return rc;
    res_rclass_begin();
    xpt_member m;
    if (member && member[0]) {
        if (const int rc = xpt_find_member(member, m, r))
            return rc;
        return xpt_describe_member(r, m);
    }
    std::string names;
    // Names that do not fit this room are left out of the list but still counted in n_members. The
    // max keeps a small macrolen from turning into a huge unsigned size.
    const std::size_t room = std::size_t(std::max(ds_vartab.macrolen - 15, 0));
    int count = 0;
    for (;;) {
        const int rc = xpt_next_member(r, m);
        if (rc == -1)
            break;
        if (rc)
            return rc;
        // Each member sets N, k and size again, so after the loop they describe the last one.
        res_rclass_begin();
        if (const int e = xpt_describe_member(r, m))
            return e;
        ++count;
        if (names.size() + 1 + std::strlen(m.name) <= room) {
            if (!names.empty())
                names += ' ';
            names += m.name;
        }
    }
    if (count == 0) {
        out_err(".xpt library contains no members\n");
        return 612;
    }
    res_r_scalar("n_members", count);
    return res_r_macro("members", names.c_str());
}

int cmd_fdause(int)
{
    tok_stateguard guard;
    bool clear = false, vallabels = true;
    char member[9] = {};
    if (const int rc = parse_line(true, clear, member, vallabels))
        return rc;
    if (!clear && ds_obsarea.changed)
        return err_msg(RC_DATALOST);
    // The file is opened before ds_clear, so a wrong name leaves the data in memory untouched.
    // From ds_clear on, a failure empties the dataset instead of leaving part of one.
    xpt_reader r;
    if (const int rc = open_reader(r))
        return rc;
    ds_clear(true);
    int rc = xpt_load(r, member, vallabels);
    fio_close(r.fd);
    if (rc == 0 && vallabels)
        rc = xpt_read_formats(r.filename);
    if (rc) {
        ds_clear(true);
        return rc;
    }
    ds_obsarea.nvar_committed = ds_obsarea.nvar;
    ds_obsarea.changed = true;
    return 0;
}

int cmd_fdadescribe(int)
{
    tok_stateguard guard;
    bool clear = false, vallabels = false;
    char member[9] = {};
    if (const int rc = parse_line(false, clear, member, vallabels))
        return rc;
    xpt_reader r;
    if (const int rc = open_reader(r))
        return rc;
    const int rc = xpt_describe(r, member);
    fio_close(r.fd);
    if (rc)
        res_r_clear();
    return rc;
}

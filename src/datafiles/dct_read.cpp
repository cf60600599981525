// Fixed-format input: the record reader, the assembly of observations from
// records by the column specifications, and the two commands that use them
// (`infile` with a dictionary, `infix`).
#include <algorithm>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/data/dataset.h"
#include "zanto/data/datamgmt.h"
#include "zanto/core/fileio.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/labels.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "dct_private.h"
#include "infile_private.h"
#include "text_private.h"

// ---- The record reader ----------------------------------------------------------

int dct_reader::open(const char* name, bool quiet)
{
    const int f = fio_open(name, quiet ? FIO_QUIET : 0);
    if (f < 0) {
        end = true;
        return f;
    }
    fd = f;
    end = false;
    fill = rpos = 0;
    return 0;
}

void dct_reader::close()
{
    if (fd >= 0)
        fio_close(fd);
    fd = -1;
}

int dct_reader::getc()
{
    if (held != DCT_END) {
        const int c = held;
        held = DCT_END;
        return c;
    }
    if (rpos == fill) {
        if (fd < 0) {
            end = true;
            return DCT_END;
        }
        long n = fio_read(fd, rbuf.data(), rbuf.size());
        // A Break ends the input here (the readers then return it), also
        // when it ended a read waiting on a FIFO or device.
        if (n < 0 && !break_rc)
            failed = true;
        if (n > 0 && brk_pollread(n))
            n = 0;
        if (n <= 0) {
            close();
            end = true;
            return DCT_END;
        }
        fill = int(n);
        rpos = 0;
        if (n < long(rbuf.size()))
            close();
    }
    return rbuf[std::size_t(rpos++)];
}

bool dct_readrec(dct_reader& r, int lrecl, bool echo)
{
    r.reclen = 0;
    r.rec[0] = '\0';
    auto finish = [&](bool eof) {
        r.rec[std::size_t(r.reclen)] = '\0';
        tok_begin(r.rec.data());
        return eof;
    };
    if (lrecl > 0) {
        // Fixed-length records: line ends are not part of the data.
        while (r.reclen < lrecl) {
            const int c = r.getc();
            if (c == DCT_END)
                break;
            if (c == '\r' || c == '\n')
                continue;
            r.rec[std::size_t(r.reclen++)] = char(c);
        }
        return finish(r.reclen == 0);
    }
    bool any = false;
    for (;;) {
        const int c = r.getc();
        if (c == DCT_END) {
            // A last line without a line end is a record too.
            if (!any)
                return finish(true);
            break;
        }
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            const int d = r.getc();
            if (d != '\n')
                r.held = d;
            break;
        }
        if (c == '\t') {
            do {
                r.rec[std::size_t(r.reclen++)] = ' ';
            } while (r.reclen % 8 != 0 && r.reclen <= DCT_LINEMAX);
        } else {
            r.rec[std::size_t(r.reclen++)] = char(c);
        }
        if (r.reclen > DCT_LINEMAX) {
            err_msg(611);
            r.close();
            r.end = true;
            r.held = DCT_END;
            r.fill = r.rpos = 0;
            r.reclen = 0;
            return finish(true);
        }
    }
    r.rec[std::size_t(r.reclen)] = '\0';
    if (echo) {
        out_classguard keep;
        out_textin(OUT_TEXT, std::string(r.rec.data(), std::size_t(r.reclen)));
        out_nl();
    }
    return finish(false);
}

// ---- Reading the data -------------------------------------------------------------

namespace {

// The field of entry e in the current record; prevend is where the field
// ended.  Returns the text (a quoted free-width field keeps a quote marker).
std::string take_field(const dct_reader& r, const dct_entry& e, int start, int& prevend)
{
    const char* rec = r.rec.data();
    const int len = r.reclen;
    std::string f;
    if (e.width > 0) {
        if (start < len)
            f.assign(rec + start, std::size_t(std::min(e.width, len - start)));
        prevend = start + e.width;
        return f;
    }
    int p = start;
    while (p < len && rec[p] == ' ')
        ++p;
    if (p < len && (rec[p] == '"' || rec[p] == '\'')) {
        const char quote = rec[p++];
        f = "\"";
        while (p < len && rec[p] != quote)
            f += rec[p++];
        if (p < len)
            ++p;
    } else {
        while (p < len && rec[p] != ' ') {
            if (f.size() < 98)
                f += rec[p];
            ++p;
        }
    }
    prevend = p;
    return f;
}

// Implied decimals: a decimal point before the last d digits, zeros filled
// in on the left of a short field (a sign stays in front).
std::string implied(const std::string& f, int d)
{
    if (d <= 0 || f.empty() || f.find_first_of("DEde.") != std::string::npos)
        return f;
    std::string sign, digits = f;
    if (digits[0] == '+' || digits[0] == '-') {
        sign = digits.substr(0, 1);
        digits.erase(0, 1);
    }
    if (int(digits.size()) < d)
        digits.insert(0, std::size_t(d) - digits.size(), '0');
    return sign + digits.substr(0, digits.size() - std::size_t(d)) + "." +
           digits.substr(digits.size() - std::size_t(d));
}

void store_missing(int v, int obs)
{
    if (ds_isstrtype(var_type(v)))
        ds_putstrz(v, obs, "");
    else
        ds_putnum(v, obs, DS_MISSING);
}

// Counts observation obs, taking it back when it fails the if condition.
void count_obs(int& obs)
{
    ds_obsarea.nobs = obs;
    if (prs_ifobs(obs))
        ++obs;
    else
        ds_obsarea.nobs = obs - 1;
}

// Assembles observation obs from its records (the first already read).
int assemble(dct_spec& s, dct_reader& r, infl_labels& L, int& obs)
{
    if (obs > ds_obsarea.mobs) {
        if (int rc = ds_growobs(1))
            return rc;
    }
    int curline = 1, prevend = 0;
    const bool old_empty = interp_state.version < 300;
    for (std::size_t k = 0; k < s.entries.size(); ++k) {
        const dct_entry& e = s.entries[k];
        if (int rc = brk_poll())
            return rc;
        while (e.line > curline) {
            if (dct_readrec(r, s.lrecl, false)) {
                for (std::size_t j = k; j < s.entries.size(); ++j)
                    store_missing(s.entries[j].var, obs);
                count_obs(obs);
                err_msg(612);
                return 0;
            }
            ++curline;
            prevend = 0;
        }
        const int start = (e.column >= 0 ? e.column : prevend) + e.skip;
        if (start > DCT_BUFSIZE)
            return 611;
        std::string f = take_field(r, e, start, prevend);
        // Blanks around the field go.
        const std::size_t b = f.find_first_not_of(' ');
        f = b == std::string::npos ? std::string() : f.substr(b, f.find_last_not_of(' ') - b + 1);
        const bool strvar = ds_isstrtype(var_type(e.var));
        if (f.empty() && (old_empty || !strvar))
            f = ".";
        if (e.width > 0 && e.letter != 's') {
            f.erase(std::remove(f.begin(), f.end(), ' '), f.end());
            f = implied(f, e.decimals);
        }
        if (strvar) {
            ds_putstrz(e.var, obs, infl_text(f.c_str()));
        } else {
            double x = DS_MISSING;
            infl_tonumber(f.c_str(), &x, L, e.var - 1, s.automatic, obs);
            ds_putnum(e.var, obs, x);
        }
    }
    while (curline < s.nlines) {
        if (dct_readrec(r, s.lrecl, false))
            break;
        ++curline;
    }
    count_obs(obs);
    return 0;
}

}  // namespace

int dct_read(dct_spec& s, dct_reader& r)
{
    const int nvar = ds_nvar();
    for (int v = 1; v <= nvar; ++v) {
        ds_vartab.vl_vr[v - 1] = v;
        prs_tspair pair;
        pair.basevar = v;
        prs_vl_setpair(v - 1, pair);
    }
    prs_cmd.vl_count = nvar;
    infl_labels L;
    L.from_range(1, nvar);
    const int first = prs_cmd.in_given ? prs_cmd.in_first : 1;
    const int last = prs_cmd.in_given ? prs_cmd.in_last : 2147483646;
    for (int k = 0; k < s.firstskip; ++k)
        if (dct_readrec(r, s.lrecl, false))
            return 0;
    for (int n = 1; n < first; ++n) {
        if (int rc = brk_pollnow())
            return rc;
        for (int k = 0; k < s.nlines; ++k)
            if (dct_readrec(r, s.lrecl, false))
                return 0;
    }
    int obs = ds_nobs() + 1;
    for (int n = first; n <= last; ++n) {
        if (dct_readrec(r, s.lrecl, false))
            break;
        if (int rc = assemble(s, r, L, obs))
            return rc;
    }
    return 0;
}

// ---- The commands ---------------------------------------------------------------------

namespace {

// Gives up after a parse error whose message is printed: the file closed,
// the dataset emptied (value labels kept).
int discard(dct_reader& r, int rc)
{
    r.close();
    ds_clear(false);
    return rc;
}

// An error of a grammar: discard, and the code's own message.
int parse_failed(dct_reader& r, int rc)
{
    discard(r, rc);
    return rc == RC_BREAK ? rc : err_msg(rc);
}

// The rest of the command line after the specifications: if, in and the
// options (using is allowed only for infix on the command line).
int parse_rest(bool using_required)
{
    txt_detail::txt_newvars_visible visible;
    return prs_standard({.varlist = prs_notallowed,
                         .in_range = prs_in_unbounded,
                         .using_file = using_required ? prs_required : prs_notallowed,
                         .options = prs_allowed});
}

// Chooses the data source: the using() option's file, else the file the
// dictionary named (which must have opened), else the dictionary itself.
int choose_data(dct_reader& r, const std::string& optfile)
{
    if (!optfile.empty()) {
        r.close();
        r.held = DCT_END;
        r.fill = r.rpos = 0;
        r.failed_name.clear();
        std::snprintf(fname_buf, sizeof fname_buf, "%s", optfile.c_str());
        if (int rc = fname_defext("raw"))
            return rc;
        const int rc = r.open(fname_buf, false);
        return rc < 0 ? -rc : 0;
    }
    if (!r.failed_name.empty()) {
        err_file(601, r.failed_name.c_str());
        return 614;
    }
    return 0;
}

// The end of a read: summary line, changed flag, committed variables.
int finish_read(dct_reader& r, int rc, bool automatic)
{
    r.close();
    txt_detail::print_obsread(ds_nobs());
    if (ds_nvar() > 0 || ds_nobs() > 0) {
        ds_obsarea.changed = true;
        ds_obsarea.nvar_committed = ds_nvar();
    }
    if (ds_vartab.srt)
        ds_vartab.srt[0] = 0;
    if (automatic)
        nfmt_widenlabeled(1, ds_nvar());
    if (rc == 0 && r.failed)
        rc = err_file(692, fname_buf);
    // A Break that ended the input (a waiting read included) is the result.
    if (rc == 0 && break_rc)
        rc = RC_BREAK;
    if (rc == RC_BREAK)
        return rc;
    return err_msg(rc);
}

// Opens the dictionary named after "using" on the line: 0 or a code.
int open_dictionary(dct_reader& r)
{
    char name[PATH_BUFSIZE];
    if (int rc = tok_filespec(name))
        return err_msg(rc);
    std::snprintf(fname_buf, sizeof fname_buf, "%s", name);
    if (int rc = fname_defext("dct"))
        return rc;
    const int rc = r.open(fname_buf, false);
    return rc < 0 ? -rc : 0;
}

}  // namespace

int dct_infile()
{
    if (prs_cmd.by_state != 0)
        return err_msg(RC_NOTBYABLE);
    tok_next(tok_delims_std);  // "using"
    dct_reader r;
    if (int rc = open_dictionary(r))
        return rc;
    txt_detail::note("");
    dct_spec s;
    int rc;
    {
        tok_stateguard line;
        rc = dct_parse(r, s, true);
    }
    if (rc)
        return parse_failed(r, rc);
    if ((rc = parse_rest(false)) != 0)
        return discard(r, rc);
    s.automatic = prs_opt_find(false, 1, "automatic") != 0;
    char datafile[PATH_BUFSIZE] = {};
    const bool have_using = prs_opt_using(5, datafile, false) != 0;
    (void)prs_opt_find(false, 5, "clear");
    if ((rc = prs_opt_check()) != 0)
        return discard(r, rc);
    if ((rc = choose_data(r, have_using ? datafile : "")) != 0)
        return discard(r, rc);
    txt_detail::note("");
    rc = dct_read(s, r);
    return finish_read(r, rc, s.automatic);
}

int cmd_infix(int)
{
    prs_clear_first();
    if (ds_nvar() > 0 || ds_nobs() > 0)
        return err_msg(18);
    dct_reader r;
    dct_spec s;
    bool fromfile = false;
    {
        tok_posguard peek;
        fromfile = std::strcmp(tok_next(tok_delims_std), "using") == 0;
    }
    int rc;
    if (!fromfile) {
        r.from_cmdline = true;
        if ((rc = infix_parse(r, s, false)) != 0)
            return parse_failed(r, rc);
        if ((rc = parse_rest(true)) != 0)
            return discard(r, rc);
        (void)prs_opt_find(false, 5, "clear");
        if ((rc = prs_opt_check()) != 0)
            return discard(r, rc);
        r.from_cmdline = false;
        std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
        if ((rc = fname_defext("raw")) != 0)
            return discard(r, rc);
        if ((rc = r.open(fname_buf, false)) != 0)
            return discard(r, -rc);
    } else {
        tok_next(tok_delims_std);  // "using"
        if ((rc = open_dictionary(r)) != 0)
            return rc;
        {
            tok_stateguard line;
            rc = infix_parse(r, s, true);
        }
        if (rc)
            return parse_failed(r, rc);
        if ((rc = parse_rest(false)) != 0)
            return discard(r, rc);
        char datafile[PATH_BUFSIZE] = {};
        const bool have_using = prs_opt_using(5, datafile, false) != 0;
        (void)prs_opt_find(false, 5, "clear");
        if ((rc = prs_opt_check()) != 0)
            return discard(r, rc);
        if ((rc = choose_data(r, have_using ? datafile : "")) != 0)
            return discard(r, rc);
    }
    rc = dct_read(s, r);
    return finish_read(r, rc, false);
}

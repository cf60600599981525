// infile in free format: fields separated by blanks, tabs, commas or line
// ends read into new variables named on the command line, by observation or
// (byvariable) one variable after another.  The dictionary form of the
// command is handed to the dictionary reader.
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/core/fileio.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "infile_private.h"
#include "text_private.h"

constexpr prs_spec infile_syntax{.varlist = prs_required,
                                 .existing = false,
                                 .skip = true,
                                 .in_range = prs_in_unbounded,
                                 .using_file = prs_required,
                                 .options = prs_allowed};

namespace {

constexpr int INFL_BUFSIZE = 512;
constexpr int INFL_FIELDMAX = 80;                 // characters kept after a quote marker
constexpr int INFL_FIELDBUF = INFL_FIELDMAX + 2;  // the field buffer
constexpr int INFL_END = -1;

// The buffered character reader: a 512-byte buffer behind two spare bytes,
// so that one character can be pushed back in front of a fresh load.  Every
// byte value is data (255 too); the end is INFL_END.
struct infl_reader {
    int fd = -1;  // closed once the file is used up
    int unread = 0;
    int pos = 2;
    bool failed = false;  // a read failed (reported at the end)
    unsigned char buf[2 + INFL_BUFSIZE] = {};

    infl_reader() = default;
    infl_reader(const infl_reader&) = delete;
    infl_reader& operator=(const infl_reader&) = delete;
    ~infl_reader() { close(); }

    void close()
    {
        if (fd >= 0)
            fio_close(fd);
        fd = -1;
    }
    void load()
    {
        long n = fio_read(fd, buf + 2, INFL_BUFSIZE);
        // A Break ends the input here (the readers then return it), also
        // when it ended a read waiting on a FIFO or device.
        if (n < 0) {
            failed = !break_rc;
            n = 0;
        }
        if (n > 0 && brk_pollread(n))
            n = 0;
        pos = 2;
        unread = int(n);
        if (n < INFL_BUFSIZE)
            close();
    }
    // 0, or the negated return code after the open's message.
    int open(const char* name)
    {
        const int f = fio_open(name, 0);
        if (f < 0)
            return f;
        fd = f;
        load();
        return 0;
    }
    // The next character; carriage returns are never returned.
    int getc()
    {
        for (;;) {
            if (unread == 0) {
                if (fd < 0)
                    return INFL_END;
                load();
                if (unread == 0)
                    return INFL_END;
            }
            --unread;
            const int c = buf[pos++];
            if (c != '\r')
                return c;
        }
    }
    void ungetc(int c)
    {
        if (c == INFL_END)
            return;
        buf[--pos] = static_cast<unsigned char>(c);
        ++unread;
    }
};

// Field splitting over the reader, with the comma mode of one read.
struct infl_fields {
    infl_reader rd;
    bool comma = false;

    // Reads one field into f (INFL_FIELDBUF bytes): 0, or -1 at the end.
    int field(char* f)
    {
        int c = rd.getc();
        while (c == ' ' || c == '\t' || c == '\n') {
            if (c == '\n' && comma) {
                f[0] = '\0';
                return 0;
            }
            c = rd.getc();
        }
        if (c == INFL_END) {
            f[0] = '\0';
            return -1;
        }
        if (c == ',') {
            comma = true;
            f[0] = '\0';
            return 0;
        }
        int n = 0;
        bool truncated = false;
        int end;
        if (c == '"' || c == '\'') {
            const int quote = c;
            f[n++] = '"';
            for (;;) {
                c = rd.getc();
                if (c == INFL_END || c == quote || c == '\n')
                    break;
                if (n < 1 + INFL_FIELDMAX)
                    f[n++] = char(c);
                else
                    truncated = true;
            }
            end = c == quote ? ' ' : c;
        } else {
            f[n++] = char(c);
            for (;;) {
                c = rd.getc();
                if (c == INFL_END || c == ' ' || c == ',' || c == '\t' || c == '\n')
                    break;
                if (n < INFL_FIELDMAX + 1)
                    f[n++] = char(c);
                else
                    truncated = true;
            }
            end = c;
        }
        f[n] = '\0';
        if (truncated) {
            out_classguard keep;
            out_markupin(OUT_TEXT, "{bf:Data over " + std::to_string(INFL_FIELDMAX) + " characters truncated}\n");
        }
        // The separator after the field.
        while (end == ' ' || end == '\t')
            end = rd.getc();
        if (comma) {
            if (end != ',' && end != '\n')
                rd.ungetc(end);
        } else if (end == ',') {
            comma = true;
        } else {
            rd.ungetc(end);
        }
        return 0;
    }
};

// Fills the cells of variables of items from..n-1 of observation obs with
// "." or the empty string.
void blank_items(const infl_labels& L, std::size_t from, int obs)
{
    for (std::size_t i = from; i < L.vars.size(); ++i) {
        const int v = L.vars[i];
        if (v <= 0)
            continue;
        if (ds_isstrtype(var_type(v)))
            ds_putstrz(v, obs, "");
        else
            ds_putnum(v, obs, DS_MISSING);
    }
}

// Stores field f of item i into observation obs.
void store_field(infl_labels& L, std::size_t i, int obs, const char* f, bool automatic)
{
    const int v = L.vars[i];
    if (v <= 0)
        return;
    if (ds_isstrtype(var_type(v))) {
        ds_putstrz(v, obs, infl_text(f));
        return;
    }
    double x = DS_MISSING;
    if (f[0] != '\0')
        infl_tonumber(f, &x, L, int(i), automatic, obs);
    ds_putnum(v, obs, x);
}

// The end of a read: the reader closed, a partial observation kept (with the
// note), the variables dropped again when nothing was read.  Returns the
// pending Break code, or 692 after a read error.
int infl_finish(std::size_t stored, int obs, infl_fields& in, bool underway, infl_labels& L)
{
    in.rd.close();
    ds_obsarea_t& a = ds_obsarea;
    if (underway && stored > 0 && stored < L.vars.size()) {
        txt_detail::note("(eof not at end of obs)");
        a.nobs = obs;
        blank_items(L, stored, obs);
        if (!prs_ifobs(obs))
            a.nobs = obs - 1;
    }
    if (a.nobs == 0) {
        ds_clear(false);
    } else {
        a.changed = true;
        a.nvar_committed = a.nvar;
    }
    if (ds_vartab.srt)
        ds_vartab.srt[0] = 0;
    txt_detail::print_obsread(a.nobs);
    if (in.rd.failed && break_rc == 0)
        return err_file(692, fname_buf);
    return break_rc;
}

// Reading observation after observation.
int read_byobs(infl_fields& in, infl_labels& L, bool automatic)
{
    const std::size_t nitems = L.vars.size();
    const int first = prs_cmd.in_first;
    const int last = prs_cmd.in_last;
    char f[INFL_FIELDBUF];
    int obs = ds_nobs() + 1;
    for (int rec = 1;; ++rec) {
        if (rec > last)
            return infl_finish(0, obs, in, false, L);
        if (rec < first) {
            for (std::size_t i = 0; i < nitems; ++i)
                if (brk_poll() || in.field(f) < 0)
                    return infl_finish(0, obs, in, false, L);
            continue;
        }
        if (obs > ds_obsarea.mobs) {
            if (int rc = ds_growobs(1)) {
                err_msg(rc);
                infl_finish(0, obs, in, false, L);
                return rc;
            }
        }
        for (std::size_t i = 0; i < nitems; ++i) {
            if (brk_poll() || in.field(f) < 0)
                return infl_finish(i, obs, in, true, L);
            store_field(L, i, obs, f, automatic);
        }
        ds_obsarea.nobs = obs;
        if (prs_ifobs(obs))
            ++obs;
        else
            ds_obsarea.nobs = obs - 1;
    }
}

// Reading one variable after another, `count` observations each.
int read_byvar(infl_fields& in, infl_labels& L, bool automatic, int count)
{
    const int first = prs_cmd.in_given ? prs_cmd.in_first : 1;
    const int last = prs_cmd.in_given ? prs_cmd.in_last : count;
    ds_obsarea.nobs = count;
    blank_items(L, 0, 0 + 1);
    for (int i = 2; i <= count; ++i)
        blank_items(L, 0, i);
    ds_obsarea.nobs = 0;
    int highest = 0;
    char f[INFL_FIELDBUF];
    bool complete = true;
    for (std::size_t item = 0; item < L.vars.size() && complete; ++item) {
        int stored = 0;
        for (int p = 1; p <= count; ++p) {
            if (brk_poll() || in.field(f) < 0) {
                complete = false;
                break;
            }
            if (std::strcmp(f, ";") == 0)
                break;
            if (p < first || p > last || L.vars[item] <= 0)
                continue;
            ++stored;
            store_field(L, item, stored, f, automatic);
            if (stored > highest)
                highest = stored;
        }
    }
    if (!complete)
        txt_detail::note("(eof not at end of obs)");
    ds_obsarea.nobs = highest;
    return infl_finish(0, highest + 1, in, false, L);
}

}  // namespace

int cmd_infile(int)
{
    prs_clear_first();
    if (ds_nvar() > 0 || ds_nobs() > 0)
        return err_msg(18);
    {
        tok_posguard peek;
        const char* t = tok_next(tok_delims_std);
        if (std::strcmp(t, "using") == 0) {
            tok_unget();
            return dct_infile();
        }
    }
    {
        txt_detail::txt_newvars_visible visible;
        if (int rc = prs_standard(infile_syntax))
            return rc;
    }
    const bool automatic = prs_opt_find(false, 1, "automatic") != 0;
    const int byvar = prs_opt_int("byvariable", 1, -1);
    (void)prs_opt_find(false, 5, "clear");
    if (byvar != -1) {
        if (int rc = prs_check_irange("byvariable()", byvar, 1, ds_maxobs() - 1))
            return rc;
        if (byvar > ds_obsarea.mobs) {
            if (int rc = ds_growobs(byvar - ds_obsarea.mobs))
                return err_msg(rc);
        }
        if (prs_cmd.if_given)
            return err_notallowed("if");
    }
    if (int rc = prs_opt_check())
        return rc;
    bool anyvar = false;
    for (int i = 0; i < prs_cmd.vl_count; ++i)
        anyvar = anyvar || prs_vl_var(i) > 0;
    if (!anyvar)
        return err_msg(RC_TOOFEWVARS);

    infl_labels labels;
    labels.from_varlist();
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    if (int rc = fname_defext("raw"))
        return rc;
    infl_fields in;
    if (int rc = in.rd.open(fname_buf)) {
        ds_obsarea.nvar = 0;
        return -rc;
    }
    in.comma = false;
    const int rc = byvar != -1 ? read_byvar(in, labels, automatic, byvar) : read_byobs(in, labels, automatic);
    if (ds_obsarea.changed && automatic)
        nfmt_widenlabeled(1, ds_nvar());
    return rc;
}

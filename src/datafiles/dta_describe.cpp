// describe ... using: a report on a dataset file's contents without loading it.
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/core/fileio.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/data/varlabels.h"
#include "dta_private.h"

// Reports the variables, size and sort order held in a dataset file by reading only the sections
// ahead of its data, so the dataset in memory is not replaced. The command line is split at the
// word `using`: the words before it choose variables, and the rest goes through the standard
// parser with the syntax below. The file is then read strictly forward, each section starting
// where the last one ended, and output is printed between the reads. Results are also left in r(),
// and they cover the whole file even when only some variables are listed.
constexpr prs_spec dta_describe_syntax{.varlist = prs_notallowed,
                                       .if_clause = prs_notallowed,
                                       .in_range = prs_notallowed,
                                       .using_file = prs_required,
                                       .options = prs_allowed};

using namespace dta_detail;

namespace {

// A refusal as a qtx paragraph; the names in it are shown as they are.
int para_error(const std::string& text)
{
    out_qtxin(OUT_ERROR, "{p 0 4}\n");
    // fname_buf is shared state and must already hold the file's name when this runs.
    out_text(text + " in file " + fname_buf);
    out_qtx("\n{p_end}\n");
    // The message is already printed, so callers pass this code straight up.
    return 111;
}

// The selected file variables (0-based) for the words before `using`.
int match_names(const std::vector<std::string>& names, const std::string& pre, std::vector<int>& sel)
{
    std::string word;
    std::vector<std::string> ws;
    // The added blank ends the last word, which would otherwise never be pushed.
    for (char c : pre + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '*' || c == '?' || c == '~')
            word += c;
        else if (!word.empty()) {
            ws.push_back(word);
            word.clear();
        }
    }
    for (const auto& w : ws) {
        // A word without wildcards must equal a name exactly. Entries of sel are only ever set, so
        // naming a variable twice does no harm.
        if (w.find_first_of("*?~") == std::string::npos) {
            bool found = false;
            for (std::size_t k = 0; k < names.size() && !found; ++k)
                if (names[k] == w) {
                    sel[k] = 1;
                    found = true;
                }
            if (!found)
                return para_error("variable " + w + " not found");
            continue;
        }
        std::string pat = w;
        // A tilde matches like a star but must pick out a single variable: with ab and ac in the
        // file, a* selects both and a~ is refused.
        const bool tilde = pat.find('~') != std::string::npos;
        for (auto& c : pat)
            if (c == '~')
                c = '*';
        int n = 0;
        for (std::size_t k = 0; k < names.size(); ++k)
            if (prs_wildmatch(pat.c_str(), pat.size(), names[k].c_str(), names[k].size())) {
                sel[k] = 1;
                ++n;
            }
        if (tilde && n > 1)
            return para_error(w + " matches more than one variable");
        if (n == 0)
            return para_error("no variables found matching " + w);
    }
    return 0;
}

}  // namespace

int dta_describe()
{
    tok_stateguard guard;
    const std::string line = tok_rest() ? tok_rest() : "";
    std::size_t u = std::string::npos;
    // Finds `using` as a separate word, bounded by blanks or the ends of the line. In "using_x
    // using f" the match at 0 is passed over because an underscore follows it, and the one at 8 is
    // taken.
    for (std::size_t p = line.find("using"); p != std::string::npos; p = line.find("using", p + 1)) {
        const bool left = p == 0 || line[p - 1] == ' ', right = p + 5 >= line.size() || line[p + 5] == ' ';
        if (left && right) {
            u = p;
            break;
        }
    }
    if (u == std::string::npos)
        return err_required("using");
    const std::string pre = line.substr(0, u);
    const bool whole = pre.find_first_not_of(' ') == std::string::npos;
    prs_spec_reset();
    // Starts at `using` itself, because the syntax requires it and allows no variable list; the
    // words before it are left to match_names.
    const std::string post = line.substr(u);
    tok_begin(post.c_str());
    if (int rc = prs_standard(dta_describe_syntax))
        return rc;
    const bool shortopt = prs_opt_find(false, 1, "short") != 0;
    const bool detail = prs_opt_find(false, 1, "detail") != 0;
    const bool varlist = prs_opt_find(false, 4, "varlist") != 0;
    const bool date = prs_opt_onoff("date", 2, 1) != 0;
    if (int rc = prs_opt_check())
        return rc;
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    if (int rc = fname_defext("dta"))
        return rc;

    const int fd = fio_open(fname_buf, 0);
    if (fd < 0)
        return -fd;
    dta_src in;
    in.fd = fd;
    dta_header h;
    if (int rc = dta_readheader(fd, h))
        return rc;
    // Closes the file on every return from here on, the early error returns included.
    struct closer {
        int fd;
        ~closer() { fio_close(fd); }
    } close_at_end{fd};
    if (!date)
        h.timestamp[0] = 0;
    const layout L = layout_of(h.release);
    res_r_scalar("N", h.nobs);
    res_r_scalar("k", h.nvar);
    // Printed before the later sections are read, so a file that ends early can show this heading
    // and then fail.
    if (whole) {
        out_nlin(OUT_TEXT);
        out_text("Contains data                                 ");
        out_text(fname_buf);
        out_nl();
        const char* ts = h.timestamp;
        while (*ts == ' ')
            ++ts;
        ds_descline("  obs:", h.nobs, false, 0, ts);
        ds_descline(" vars:", h.nvar, false, 0, "");
    }
    const int nvar = h.nvar;
    std::vector<unsigned char> types(static_cast<std::size_t>(nvar));
    if (!in.exact(types.data(), types.size()))
        return corrupt();
    std::size_t width = 0;
    // The codes are converted in place, since ds_typewidth here and ds_descrow below both use the
    // converted values.
    for (auto& t : types) {
        if (L.letters)
            t = std::uint8_t(typecode_fromletter(t));
        width += std::size_t(ds_typewidth(t));
    }
    res_r_scalar("width", double(width));
    if (whole) {
        if (detail)
            ds_descline("width:", double(width), false, 0, "");
        // Counts four bytes per observation beyond the variables: width 10 and 5 observations give
        // 70.
        ds_descline(" size:", double(width + 4) * h.nobs, false, 0, "");
    }
    // Reads one section of nvar cells, each w bytes wide, and appends a string per variable; false
    // means the file ended too soon.
    auto fields = [&](int w, std::vector<std::string>& out) {
        std::vector<unsigned char> b(std::size_t(nvar) * std::size_t(w));
        if (!in.exact(b.data(), b.size()))
            return false;
        for (int v = 0; v < nvar; ++v) {
            char t[90];
            copytext(t, sizeof t, b.data() + std::size_t(v) * std::size_t(w), std::size_t(w));
            out.emplace_back(t);
        }
        return true;
    };
    std::vector<std::string> names, fmts, lbls, vlabs;
    if (!fields(L.name, names))
        return corrupt();
    std::vector<int> sel(std::size_t(nvar), whole ? 1 : 0);
    if (!whole)
        if (int rc = match_names(names, pre, sel))
            return rc;
    // The sort list has nvar + 1 two-byte entries. All are read, though the loop needs at most
    // nvar, so that the next section starts in the right place.
    std::vector<unsigned char> srt(std::size_t(nvar + 1) * 2);
    if (!in.exact(srt.data(), srt.size()))
        return corrupt();
    std::vector<int> sortvars;
    for (int k = 0; k < nvar; ++k) {
        const int e = get16(srt.data() + 2 * k, needswap(h));
        // Entries are variable numbers from 1, and the first one out of range ends the list: with
        // 3 variables, 2 1 0 0 gives sortvars 2, 1. The check also keeps the names[e - 1] lookups
        // below within bounds.
        if (e <= 0 || e > nvar)
            break;
        sortvars.push_back(e);
    }
    // The operands run left to right, which is the order of the sections in the file; they must
    // not be rearranged.
    if (!fields(L.fmt, fmts) || !fields(L.lblname, lbls) || !fields(L.varlab, vlabs))
        return corrupt();
    if (!shortopt) {
        if (whole)
            out_markupin(OUT_TEXT, "{hline 79}");
        out_nlin(OUT_TEXT);
        ds_deschead(2);
        for (int v = 0; v < nvar; ++v) {
            if (!sel[std::size_t(v)])
                continue;
            const std::size_t k = std::size_t(v);
            // Passes the position in the file, so a selected variable keeps its own number.
            if (int rc = ds_descrow(2, v + 1, names[k].c_str(), types[k], fmts[k].c_str(), lbls[k].c_str(),
                                    vlabs[k].c_str(), false))
                return rc;
        }
    } else if (!whole) {
        out_nlin(OUT_TEXT);
    }
    if (whole) {
        if (!shortopt) {
            out_markupin(OUT_TEXT, "{hline 79}");
            out_nl();
        }
        std::string s = "Sorted by:  ";
        for (int e : sortvars)
            s += names[std::size_t(e - 1)] + "  ";
        out_textin(OUT_TEXT, s);
        out_nl();
    }
    // Lists all the file's names whatever was selected; an empty list sets no macro.
    if (varlist) {
        std::string all, sorted;
        for (const auto& n : names)
            all += (all.empty() ? "" : " ") + n;
        for (int e : sortvars)
            sorted += (sorted.empty() ? "" : " ") + names[std::size_t(e - 1)];
        if (!all.empty())
            res_r_macro("varlist", all.c_str());
        if (!sorted.empty())
            res_r_macro("sortlist", sorted.c_str());
    }
    return 0;
}

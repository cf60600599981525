// The extended macro functions rownames, colnames, roweq, coleq,
// rowfullnames and colfullnames: the names of a matrix's rows or columns as
// a blank-separated list.
#include <cstring>
#include <string>

#include "matrix_private.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

// One element of the list.
std::string element(const mat_stripe& e, int part, bool quoted)
{
    const std::string eq = e.eqtext(), op = e.optext(), nm = e.nametext();
    const std::string opname = (op.empty() ? "" : op + ".") + nm;
    // For equation price, operator L and name mpg, part 0 gives price, part 1 gives L.mpg and the
    // full form gives price:L.mpg.
    switch (part) {
    case 0: {
        // An empty equation is shown as an underscore so that the list still has a word for each
        // row or column.
        const std::string t = eq.empty() ? "_" : eq;
        return quoted ? "\"" + t + "\"" : t;
    }
    case 1: return opname;
    default:
        if (!quoted)
            return (eq.empty() ? "" : eq + ":") + opname;
        // The equation has plain quotes of its own, so the element as a whole is wrapped in
        // compound quotes, which can nest.
        return "`\"" + (eq.empty() ? "" : "\"" + eq + "\":") + opname + "\"'";
    }
}

// The entries of e(b) or e(V) in a dimension, from the estimation results.
bool est_entries(char which, int dim, std::vector<mat_stripe>& out)
{
    mat_nsguard g(MAT_NS_EST);
    mat_desc d;
    if (!mat_open(which == 'b' ? "_b" : "VCE", &d) || d.rows == 0 || d.cols == 0)
        return false;
    mat_desc b;
    // The coefficient matrix is opened even when e(V) was asked for, because its shape gives the
    // number of entries in both cases.
    mat_open("_b", &b);
    const int cls = res_e_kind();
    int k = b.cols;
    // With a 2 x 3 matrix this asks for 6 entries instead of 3.
    if (cls == 4)
        k = b.rows * b.cols;  // one entry per element of "_b"
    // The row of e(b) gets a single fixed label, so the column stripe is not needed.
    if (which == 'b' && dim == MAT_ROWS) {
        out.assign(1, mat_stripe_make(nullptr, nullptr, cls == 2 ? "r1" : "y1"));
        return true;
    }
    std::vector<mat_stripe> cols;
    mat_est_colstripe(cols, k, true, nullptr);
    if (which == 'V' && dim == MAT_ROWS && (cls == 2 || cls == 9)) {
        // Analysis of variance and MANOVA: the rows of e(V) are r1, r2, ...
        // where the columns are c1, c2, ...
        for (mat_stripe& e : cols)
            e.name[0] = 'r';
    }
    out = cols;
    return true;
}

}  // namespace

int mat_macnames(char* out, std::size_t size, int dim, int part)
{
    // Cleared first, so an error return leaves an empty string; the list is copied in only at the
    // very end.
    if (size)
        out[0] = '\0';
    std::string t = tok_next(tok_delims_std);
    // After an opening parenthesis only the matrix reference is read here. The option and the
    // end-of-input test are skipped, and the closing parenthesis is left for the caller.
    const bool paren = t == "(";
    if (paren)
        t = tok_next(tok_delims_std);
    char tag[34];
    if (t == "r" || t == "e") {
        const char letter = t[0];
        if (std::string(tok_next(tok_delims_std)) != "(") {
            // A bare r or e is an ordinary matrix of that name, so the token read to look for a
            // parenthesis is put back.
            tok_unget();
            mat_tagname(tag, t.c_str(), 'm');
        } else {
            const std::string name = tok_next(tok_delims_std);
            if (name.empty() || std::string(tok_next(tok_delims_std)) != ")") {
                out_classguard g;
                out_textin(OUT_ERROR, "too few ')'");
                out_nl();
                return 132;
            }
            if (int rc = lex_chkname(name.c_str(), true))
                return rc;
            mat_tagname(tag, name.c_str(), letter);
        }
    } else {
        if (t.empty())
            return err_msg(RC_SYNTAX);
        if (int rc = lex_chkname(t.c_str(), true))
            return rc;
        mat_tagname(tag, t.c_str(), 'm');
    }
    bool quoted = false;
    if (!paren) {
        std::string w = tok_next(tok_delims_std);
        if (w == ",") {
            w = tok_next(tok_delims_std);
            if (!prs_isabbrev(w.c_str(), "quoted", 1))
                return err_msg(RC_SYNTAX);
            quoted = true;
            w = tok_next(tok_delims_std);
        }
        // Anything left after the name or the option is a syntax error.
        if (!w.empty())
            return err_msg(RC_SYNTAX);
    }
    std::vector<mat_stripe> entries;
    // These two take their names from the estimation results, not from stored stripes. The
    // comparison is case sensitive, so e(B) is looked up like any other matrix.
    const bool eb = tag[0] == 'e' && (std::strcmp(tag + 1, "b") == 0 || std::strcmp(tag + 1, "V") == 0);
    if (eb) {
        if (!est_entries(tag[1], dim, entries))
            return mat_refnotfound(tag);
    } else {
        // mat_open takes a bare name in the current namespace, whereas mat_tagstripe below takes
        // the whole tag.
        mat_nsguard g(mat_ns(tag));
        mat_desc d;
        if (!mat_open(tag + 1, &d) || d.rows == 0 || d.cols == 0)
            return mat_refnotfound(tag);
        entries = mat_tagstripe(tag, dim);
    }
    std::string list;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string el = element(entries[i], part, quoted);
        // Counts the separating blank, the new element and the terminator before anything is
        // appended. Reaching size exactly is refused too, so with size 10 the longest list is 8
        // characters.
        if (list.size() + (i ? 1 : 0) + el.size() + 1 >= size)
            return err_msg(RC_LIMIT);
        if (i)
            list += ' ';
        list += el;
    }
    std::memcpy(out, list.c_str(), list.size() + 1);
    return 0;
}

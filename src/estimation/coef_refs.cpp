// Coefficient references of expressions: _b[name], _coef[name], _se[name],
// [eq]_b[name], [eq][name] and [eq]name.  The expression compiler splits the
// reference into its kind, the equation written in front and the bracketed
// text, and asks here for the coefficient's position and value
// (expr_svc_coef).  Results of classes 1, 3, 5, 6, 7 and 8 are searched by
// column name; classes 2, 4 and 9 by term (a name, or an interaction of names
// with factor levels, "a[2]*b[1]").
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/expr/expr.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"

namespace {

constexpr int kMaxTerms = 8;  // a term of a model has at most 8 variables

struct term {
    std::string name;
    int level = -1;  // -1: written without a level
};

// The value of a coefficient at (row, col) of "_b" or its standard error.
int value_at(int kind, int row, int col, double* value, int* pos)
{
    mat_nsguard g(MAT_NS_EST);
    if (row == EST_BASEOUTCOME) {
        *value = 0;
        *pos = EST_BASEOUTCOME;
        return 0;
    }
    mat_desc b;
    mat_open("_b", &b);
    const int cls = res_e_kind();
    if (cls == EST_CLASS_POSTED || cls == EST_CLASS_POSTEDEQ)
        row = 0;
    if (row < 0 || row >= b.rows)
        return err_noequation(est_outcomelabel(row).c_str());
    *pos = row * b.cols + col;
    if (kind == 1) {
        *value = mat_get(&b, row, col);
        return 0;
    }
    mat_desc v;
    mat_open("VCE", &v);
    double var = *pos < v.rows ? mat_get(&v, *pos, *pos) * est_vcescale() : DS_MISSING;
    *value = var >= 0 && !est_missing(var) ? std::sqrt(var) : DS_MISSING;
    return 0;
}

// The column of name among the names with equation eq and operator op: an
// exact match first, else the only column whose name begins with it.
int find_column(const std::vector<mat_stripe>& names, const std::string& eq, const std::string& op,
                const std::string& name, const std::string& text)
{
    for (std::size_t c = 0; c < names.size(); ++c)
        if (names[c].eqtext() == eq && names[c].optext() == op && names[c].nametext() == name)
            return static_cast<int>(c);
    int found = -1, count = 0;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (names[c].eqtext() == eq && names[c].optext() == op &&
            names[c].nametext().compare(0, name.size(), name) == 0) {
            found = static_cast<int>(c);
            ++count;
        }
    }
    if (count > 1)
        return -err_name(4, name.c_str());
    if (count == 0)
        return -err_notfound(text.c_str());
    return found;
}

int column_lookup(int kind, int front, const std::string& text, double* value, int* pos)
{
    const std::string inner = text.substr(1, text.size() - 2);
    if (inner.empty() || inner.find_first_of("[]") != std::string::npos)
        return err_msg(RC_SYNTAX);
    char eqb[33], opb[20], nameb[33];
    if (int rc = expr_splitstripe(inner.c_str(), eqb, opb, nameb, true))
        return rc;
    std::string eq = eqb, op = opb, name = nameb;
    if (!eq.empty() && front >= 0)
        return err_msg(RC_SYNTAX);
    if (eq.empty() && op.empty() && name.size() > 1 && name[0] == '/') {
        eq = name.substr(1);
        name = "_cons";
    }
    int outcome = front >= 0 ? front : 0;
    if (!eq.empty()) {
        outcome = est_outcomeparse(eq.c_str());
        if (outcome < 0 || outcome == EST_BASEOUTCOME)
            return err_eqnotfound(eq.c_str());
    }
    std::string label = est_outcomelabel(outcome);
    if (!label.empty() && label[0] == '#')
        label.clear();
    const std::vector<mat_stripe> names = est_coefnames();
    const int c = find_column(names, label, op, name, text);
    if (c < 0)
        return -c;
    return value_at(kind, 0, c, value, pos);
}

// Reads the terms of a bracketed text: names joined by "*", each with an
// optional level of 1 to 9 digits in brackets.
int read_terms(const std::string& inner, std::vector<term>* out)
{
    std::size_t i = 0;
    while (true) {
        term t;
        const std::size_t b = i;
        while (i < inner.size() && inner[i] != '[' && inner[i] != '*' && inner[i] != ']')
            ++i;
        if (i < inner.size() && inner[i] == ']')
            return err_msg(RC_SYNTAX);
        t.name = inner.substr(b, i - b);
        if (t.name.empty() || t.name.size() > 32)
            return err_msg(RC_SYNTAX);
        if (i < inner.size() && inner[i] == '[') {
            const std::size_t close = inner.find(']', i);
            if (close == std::string::npos)
                return err_msg(RC_SYNTAX);
            const std::string digits = inner.substr(i + 1, close - i - 1);
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                return err_msg(RC_SYNTAX);
            t.level = std::stoi(digits);
            i = close + 1;
        }
        out->push_back(t);
        if (static_cast<int>(out->size()) > kMaxTerms)
            return err_msg(RC_SYNTAX);
        if (i == inner.size())
            return 0;
        if (inner[i] != '*')
            return err_msg(RC_SYNTAX);
        ++i;
    }
}

int term_lookup(int kind, int front, const std::string& text, double* value, int* pos)
{
    const std::string inner = text.substr(1, text.size() - 2);
    int depth = 0;
    for (char ch : inner) {
        depth += ch == '[' ? 1 : ch == ']' ? -1 : 0;
        if (depth < 0 || depth > 1)
            return err_msg(RC_SYNTAX);
    }
    if (inner.empty() || depth != 0)
        return err_msg(RC_SYNTAX);
    std::vector<term> terms;
    if (int rc = read_terms(inner, &terms))
        return rc;
    const int cls = res_e_kind();
    const std::string bref = (kind == 2 ? "_se" : "_b") + text;
    if (cls != EST_CLASS_ANOVA && cls != EST_CLASS_MULTI && cls != EST_CLASS_MANOVA)
        return err_notfound(bref.c_str());
    if (front >= 0 && cls != EST_CLASS_MULTI && cls != EST_CLASS_MANOVA)
        return err_noequation(est_outcomelabel(front).c_str());
    if (cls != EST_CLASS_MULTI) {
        // The cells of a saved analysis-of-variance model are searched by the
        // linear-models library, which registers the lookup.
        if (!est_termhook)
            return err_notfound(bref.c_str());
        std::vector<std::pair<std::string, int>> t;
        for (const term& x : terms)
            t.emplace_back(x.name, x.level);
        int row = 0, col = 0;
        if (int rc = est_termhook(cls, front, t, bref.c_str(), &row, &col))
            return rc;
        return value_at(kind, row, col, value, pos);
    }
    if (terms.size() != 1 || terms[0].level >= 0)
        return err_notfound(bref.c_str());
    const std::vector<mat_stripe> names = est_coefnames();
    if (static_cast<int>(names.size()) > settings.matsize)
        return err_msg(908);
    const std::string& name = terms[0].name;
    int found = -1, count = 0;
    for (std::size_t c = 0; c < names.size() && found < 0; ++c)
        if (names[c].nametext() == name)
            found = static_cast<int>(c);
    if (found < 0) {
        for (std::size_t c = 0; c < names.size(); ++c)
            if (names[c].nametext().compare(0, name.size(), name) == 0) {
                found = static_cast<int>(c);
                ++count;
            }
        if (count > 1)
            return err_name(4, name.c_str());
        if (count == 0)
            return err_regnotfound(name.c_str());
    }
    return value_at(kind, front >= 0 ? front : 0, found, value, pos);
}

}  // namespace

est_termhook_t est_termhook = nullptr;

int est_coefref(int kind, const char* eq, const char* text, double* value, int* pos)
{
    *value = 0;
    *pos = -1;
    const std::string t = text ? text : "";
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return err_msg(RC_SYNTAX);
    int front = -1;
    if (eq) {
        front = est_outcomeparse(eq);
        if (front < 0)
            return err_noequation(eq);
    }
    {
        mat_nsguard g(MAT_NS_EST);
        if (!nobj_lookup(kind == 2 ? "VCE" : "_b", NOBJ_EST))
            return err_notfound(((kind == 2 ? "_se" : "_b") + t).c_str());
    }
    int p = -1;
    const int cls = res_e_kind();
    int rc;
    if (cls == EST_CLASS_NONE || cls == EST_CLASS_ANOVA || cls == EST_CLASS_MULTI || cls == EST_CLASS_MANOVA)
        rc = term_lookup(kind, front, t, value, &p);
    else
        rc = column_lookup(kind, front, t, value, &p);
    if (rc)
        return rc;
    *pos = kind == 1 ? p : -1;
    return 0;
}

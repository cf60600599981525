// The anova model language (the dependent variable, terms crossed with "*"
// and nested with "|", error terms after "/"), the classification of the
// model variables, the keys of the terms, and the saved form of a fitted
// model: the object "anova" (the model record, the variables and the packed
// chain of term records) and "vn" (the variables' names), from which every
// later command rebuilds the model.
#include <algorithm>
#include <cstring>

#include "anova_private.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

bool is(const char* t, const char* w) { return std::strcmp(t, w) == 0; }

// The variable of a token: its number, or minus the code after the message.
int lookup(const char* tok) { return varname_lookup(tok, 1, false); }

// The result is the variable's position in m.vars, or minus a message code, since 0 is a valid
// position. A variable already in the model keeps its first position. The three vectors grow
// together, so one position serves vars, kind and names alike; kind 2 stands until anova_classify
// settles it.
int addvar(anova_model& m, int v)
{
    const int p = anova_varpos(m, v);
    if (p >= 0)
        return p;
    if (static_cast<int>(m.vars.size()) >= m.capacity)
        return -err_msg(146);
    m.vars.push_back(v);
    m.kind.push_back(2);
    m.names.emplace_back(var_name(v));
    return static_cast<int>(m.vars.size()) - 1;
}

// The packed size of a term record.
int recsize(const anova_term& t)
{
    const int n = t.nvars();
    // The sum must match what anova_savemodel writes: 14 fixed bytes (size 4, link 4, key 2,
    // variable count 1, level count 2, cont 1), 3 per variable (position 2, operator 1), and per
    // level 2 for the column plus 6 per variable (code 2, value 4). Two variables with six levels
    // take 14 + 6 + 6 * 14 = 104 bytes.
    return 14 + 3 * n + static_cast<int>(t.levels.size()) * (6 * n + 2);
}

// The record of the model kept in "anova" after the two counts.
struct saverec {
    // This record is stored and read back as raw bytes, padding included, so the order and types
    // of its fields are part of the saved form.
    double centre;
    std::int32_t depvar;
    char depname[33];
    std::uint8_t constant, dev, sstype, normwgt;
    std::int32_t nvars, capacity, nterms, ncols, matsize0, rank;
    double wsum;
};

// The bytes go out in the machine's own order, and T alone fixes the width. Each put in
// anova_savemodel therefore needs a get of the same type at the same place in anova_loadmodel.
template <class T>
void put(std::vector<unsigned char>& out, T v)
{
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof v);
    out.insert(out.end(), b, b + sizeof v);
}

// A bounds-checked reader over a saved payload.
struct reader {
    const unsigned char* p;
    std::size_t n, at = 0;
    bool bad = false;
    template <class T>
    T get()
    {
        T v{};
        // A read past the end yields a zero value, leaves the position alone and sets bad, which
        // stays set. A caller can thus read several fields in a row and test bad once, before it
        // relies on them.
        if (at + sizeof(T) > n) {
            bad = true;
            return v;
        }
        std::memcpy(&v, p + at, sizeof v);
        at += sizeof v;
        return v;
    }
};

}  // namespace

// Between anova_parseterms and anova_keyterms the key equals the chain position; afterwards the
// two can differ, so a key must not be used directly as an index into terms.
int anova_model::termbykey(int key) const
{
    for (std::size_t i = 0; i < terms.size(); ++i)
        if (terms[i].key == key)
            return static_cast<int>(i);
    return -1;
}

int anova_model::chainsize() const
{
    // The 4 is the closing zero word. Two terms of one variable without levels give 4 + 17 + 17 =
    // 38.
    int s = 4;
    for (const anova_term& t : terms)
        s += recsize(t);
    return s;
}

int anova_varpos(const anova_model& m, int v)
{
    for (std::size_t i = 0; i < m.vars.size(); ++i)
        if (m.vars[i] == v)
            return static_cast<int>(i);
    return -1;
}

bool anova_findterm(const anova_model& m, const anova_term& t, const std::vector<int>& varnums)
{
    if (t.nvars() != static_cast<int>(varnums.size()))
        return false;
    // The term holds positions while varnums holds variable numbers, so the positions are
    // translated first. Both sides are sorted copies and the operators are not compared: a*b, b*a
    // and a|b all count as the same term.
    std::vector<int> a, b(varnums);
    for (int p : t.pos)
        a.push_back(m.vars[static_cast<std::size_t>(p)]);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// The comparison is of positions in m.vars, not variable numbers as in anova_findterm. The
// argument must already be in ascending order, the form that anova_termspec::sorted gives; only
// the model's side is sorted here.
int anova_matchterm(const anova_model& m, const std::vector<int>& sorted)
{
    for (std::size_t i = 0; i < m.terms.size(); ++i) {
        std::vector<int> s(m.terms[i].pos);
        std::sort(s.begin(), s.end());
        if (s == sorted)
            return static_cast<int>(i);
    }
    return -1;
}

// The sign is the reverse of strcmp's: codes (1,2) against (1,3) give 1, because a is smaller at
// the first difference. Both levels need at least n codes.
int anova_cmplevels(const anova_level& a, const anova_level& b, int n)
{
    for (int v = 0; v < n; ++v) {
        if (a.code[static_cast<std::size_t>(v)] == b.code[static_cast<std::size_t>(v)])
            continue;
        return a.code[static_cast<std::size_t>(v)] < b.code[static_cast<std::size_t>(v)] ? 1 : -1;
    }
    return 0;
}

// ---- the model text ----------------------------------------------------------------------

int anova_parsemodel(anova_model& m)
{
    // Only the parsed parts are reset. The capacity must be set before the call, since with its
    // default of 0 addvar refuses the first variable.
    m.terms.clear();
    m.vars.clear();
    m.kind.clear();
    m.names.clear();
    m.ncols = 0;
    const char* t = tok_next(tok_delims_std);
    const int dv = lookup(t);
    if (dv < 0)
        return -dv;
    m.depvar = dv;
    m.depname = var_name(dv);
    // One token is read ahead to refuse a "/" straight after the dependent variable, where no term
    // precedes it. Any other token goes back, as anova_parseterms expects to read the first term
    // itself.
    t = tok_next(tok_delims_std);
    if (is(t, "/")) {
        anova_error("Invalid use of /\n", 0);
        return err_msg(RC_SYNTAX);
    }
    tok_unget();
    return anova_parseterms(m);
}

// Each pass of the outer loop reads one term and appends it to the chain. Names are gathered first
// and enter the model only after the duplicate and size checks. On an error return m may hold part
// of the model, so it is usable only after 0.
int anova_parseterms(anova_model& m)
{
    const char* t;
    int chainend = 4;
    for (;;) {
        t = tok_next(tok_delims_std);
        if (prs_is_stopword_w(t))
            break;
        bool errterm = false;
        if (is(t, "/")) {
            t = tok_next(tok_delims_std);
            // A "/" with no term after it makes the residual the error term of the last term. In
            // "a / b|a /" the term b|a is first marked -2 as the error term of a, and this sets it
            // to -1, so that it is tested too.
            if (prs_is_stopword_w(t)) {
                if (!m.terms.empty())
                    m.terms.back().link = -1;
                break;
            }
            errterm = true;
        }
        anova_term term;
        std::vector<int> varnums;
        for (;;) {
            const int v = lookup(t);
            if (v < 0)
                return -v;
            // The test comes before the push, so eight variables are accepted and the ninth ends
            // with 145.
            if (static_cast<int>(varnums.size()) == ANOVA_MAXTERMVARS)
                return err_msg(145);
            varnums.push_back(v);
            const char* op = tok_next(tok_delims_std);
            if (is(op, "*") || is(op, "|")) {
                term.ops.push_back(is(op, "*") ? 1 : 2);
                t = tok_next(tok_delims_std);
                // An operator must be followed by a variable. On success t already holds that
                // name, and the next pass looks it up without reading another token.
                if (prs_is_stopword_w(t) || is(t, "/") || is(t, "*") || is(t, "|"))
                    return err_msg(RC_SYNTAX);
                continue;
            }
            // The token after the term's last variable belongs to the outer loop: it may begin the
            // next term, be a "/" or be the stop word. The 0 keeps ops as long as the variable
            // list.
            tok_unget();
            term.ops.push_back(0);
            break;
        }
        for (const anova_term& old : m.terms)
            if (anova_findterm(m, old, varnums))
                return err_msg(141);
        const int n = static_cast<int>(varnums.size());
        // The amount 9n + 16 is the size of this term's record with a single level: 14 + 3n + 6n +
        // 2, or 34 bytes for two variables. The chain so far counts records without levels, as no
        // cells exist yet.
        if (ANOVA_CHAINCAP - 1 < 9 * n + chainend + 16)
            return err_msg(146);
        for (int v : varnums) {
            const int p = addvar(m, v);
            if (p < 0)
                return -p;
            term.pos.push_back(p);
        }
        const int self = static_cast<int>(m.terms.size());
        if (errterm) {
            // The new term becomes the error term of the earlier terms still on the residual, and
            // of the term just before it if that is itself only an error term. In "a / b / c", b
            // first gets -2 and a links to 1; then c links b to 2 and leaves a alone. In "a / b c
            // / d", d takes c, but b stays -2 because it is not the last term.
            for (std::size_t i = 0; i < m.terms.size(); ++i) {
                anova_term& e = m.terms[i];
                if (e.link == -1 || (e.link == -2 && static_cast<int>(i) == self - 1))
                    e.link = self;
            }
            term.link = -2;
        }
        term.key = self;
        chainend += recsize(term);
        m.terms.push_back(std::move(term));
    }
    // The stop word is handed back so that the caller can go on from it.
    tok_unget();
    return 0;
}

int anova_classify(anova_model& m)
{
    const int nv = static_cast<int>(m.vars.size());
    // The lists have at least one element, so there is a buffer even for a model without
    // variables. The option class() is consulted only when category() yields nothing.
    std::vector<int> cat(static_cast<std::size_t>(std::max(nv, 1))), con(cat.size());
    int ncat = prs_opt_varlist("category", 2, cat.data(), nv);
    if (ncat == 0)
        ncat = prs_opt_varlist("class", 2, cat.data(), nv);
    const int ncon = prs_opt_varlist("continuous", 4, con.data(), nv);
    auto mark = [&](const std::vector<int>& list, int count, std::uint8_t k) {
        for (int i = 0; i < count; ++i) {
            const int p = anova_varpos(m, list[static_cast<std::size_t>(i)]);
            if (p < 0)
                return err_msg(142);
            std::uint8_t& slot = m.kind[static_cast<std::size_t>(p)];
            // Naming a variable twice in the same list is harmless; naming it in both lists is a
            // conflict and gives 144.
            if (slot != 2 && slot != k)
                return err_msg(144);
            slot = k;
        }
        return 0;
    };
    if (int rc = mark(cat, ncat, 0))
        return rc;
    if (int rc = mark(con, ncon, 1))
        return rc;
    // Variables in neither list take the opposite of the one list given: with category(a) alone, x
    // becomes continuous, and with continuous(x) alone, a becomes categorical. With no list all
    // are categorical. With both lists nothing can be inferred, hence 143.
    for (std::uint8_t& k : m.kind) {
        if (k != 2)
            continue;
        if (ncat > 0 && ncon > 0)
            return err_msg(143);
        k = ncat > 0 ? 1 : 0;
    }
    // This needs the final kinds, so it comes after the defaults are filled in. A continuous
    // variable may repeat within a term, as in x*x for a square, but a repeated categorical one
    // gives 140.
    for (anova_term& t : m.terms) {
        t.cont = false;
        for (int i = 0; i < t.nvars(); ++i) {
            const int p = t.pos[static_cast<std::size_t>(i)];
            if (m.kind[static_cast<std::size_t>(p)] == 1) {
                t.cont = true;
                continue;
            }
            for (int j = 0; j < i; ++j)
                if (t.pos[static_cast<std::size_t>(j)] == p)
                    return err_msg(140);
        }
    }
    return 0;
}

void anova_keyterms(anova_model& m)
{
    // The exchange sort of (variable count, term) that fixes the keys; ties
    // are not always kept in chain order, and the keys follow that.
    std::vector<std::pair<int, int>> list;
    for (std::size_t i = 0; i < m.terms.size(); ++i)
        list.emplace_back(m.terms[i].nvars(), static_cast<int>(i));
    // Only the counts are compared, and the exchanges can reverse ties. For "a*b a*c d" the list
    // (2,0) (2,1) (1,2) becomes (1,2) (2,1) (2,0), so d gets key 0, a*c key 1 and a*b key 2. A
    // stable sort would give a*b key 1 and so change the order of the design columns.
    for (std::size_t j = 0; j < list.size(); ++j)
        for (std::size_t k = j + 1; k < list.size(); ++k)
            if (list[k].first < list[j].first)
                std::swap(list[j], list[k]);
    // Only the keys change. The terms stay where they are, because link refers to chain positions.
    for (std::size_t j = 0; j < list.size(); ++j)
        m.terms[static_cast<std::size_t>(list[j].second)].key = static_cast<int>(j);
}

// ---- names -------------------------------------------------------------------------------

std::string anova_termname(const anova_model& m, const anova_term& t, bool shorten)
{
    std::string s;
    for (int i = 0; i < t.nvars(); ++i) {
        const std::string& nm = m.names[static_cast<std::size_t>(t.pos[static_cast<std::size_t>(i)])];
        s += shorten ? prs_varname_abbrev(nm.c_str(), 11) : nm;
        const std::uint8_t op = t.ops[static_cast<std::size_t>(i)];
        if (op)
            s += op == 1 ? "*" : "|";
    }
    return s;
}

std::vector<std::string> anova_termlines(const anova_model& m, const anova_term& t, int width)
{
    std::vector<std::string> lines(1);
    for (int i = 0; i < t.nvars(); ++i) {
        const std::string nm =
            prs_varname_abbrev(m.names[static_cast<std::size_t>(t.pos[static_cast<std::size_t>(i)])].c_str(), 11);
        const std::uint8_t op = t.ops[static_cast<std::size_t>(i)];
        const int need = static_cast<int>(lines.back().size() + nm.size()) + (op ? 1 : 0);
        // A line is broken before its length would reach the width, so a full line has at most
        // width - 1 characters. With width 25, two names of 11 characters and their operators make
        // 24 and share a line. A name too long for an empty line is still placed there.
        if (need >= width && !lines.back().empty()) {
            // When a fifth line would be needed, the fourth loses its names and reads "etc."
            // instead.
            if (lines.size() == 4) {
                lines.back() = "etc.";
                return lines;
            }
            lines.emplace_back();
        }
        lines.back() += nm;
        if (op)
            lines.back() += op == 1 ? "*" : "|";
    }
    return lines;
}

// On false the two outputs are left untouched, so the caller must test the result before using
// them.
bool anova_colterm(const anova_model& m, int col, int* term, int* level)
{
    for (std::size_t i = 0; i < m.terms.size(); ++i) {
        const anova_term& t = m.terms[i];
        for (std::size_t l = 0; l < t.levels.size(); ++l)
            if (t.levels[l].col == col) {
                *term = static_cast<int>(i);
                *level = static_cast<int>(l);
                return true;
            }
    }
    return false;
}

std::vector<std::string> anova_colname(const anova_model& m, int coef)
{
    if (m.constant && coef == 0)
        return {"_cons"};
    int ti = 0, li = 0;
    if (!anova_colterm(m, m.colofcoef(coef), &ti, &li))
        return {""};
    const anova_term& t = m.terms[static_cast<std::size_t>(ti)];
    const anova_level& lv = t.levels[static_cast<std::size_t>(li)];
    const int n = t.nvars();
    bool anycode = false;
    // The padding lines up short terms: 10 blanks plus one code of two characters, or 7 blanks
    // plus two codes and the blank between them, both end at 12 characters.
    std::string codes = n == 1 ? out_blanks(10) : n == 2 ? out_blanks(7) : std::string();
    std::vector<std::string> codelines;
    for (int v = 0; v < n; ++v) {
        const int c = lv.code[static_cast<std::size_t>(v)];
        anycode = anycode || c != 0;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%2d", c);
        codes += c ? buf : "  ";
        if (v + 1 < n) {
            // Four codes fill a line of 11 characters, and the fifth starts a new one. A term of
            // the largest size, eight variables, therefore needs two lines of codes.
            if (v == 3) {
                codelines.push_back(codes);
                codes.clear();
            } else {
                codes += ' ';
            }
        }
    }
    codelines.push_back(codes);
    std::vector<std::string> out;
    // The term's name heads its first level only; later levels show just their codes. A code of 0,
    // for a continuous variable, prints as two blanks, and a term with only such codes gets no
    // code line.
    if (li == 0)
        out.push_back(anova_termname(m, t, true));
    if (anycode)
        for (const std::string& s : codelines)
            out.push_back(s);
    if (out.empty())
        out.emplace_back();
    if (out.size() > 3)
        out.resize(3);
    return out;
}

std::string anova_collabel(const anova_model& m, int coef)
{
    if (m.constant && coef == 0)
        return "_cons";
    int ti = 0, li = 0;
    if (!anova_colterm(m, m.colofcoef(coef), &ti, &li))
        return "";
    const anova_term& t = m.terms[static_cast<std::size_t>(ti)];
    const anova_level& lv = t.levels[static_cast<std::size_t>(li)];
    std::string s;
    // Variables are joined by "*" even where the model has "|". Codes 1 and 3 of a*b give
    // "a[1]*b[3]", and a continuous x appears without brackets, as in "a[2]*x".
    for (int v = 0; v < t.nvars(); ++v) {
        if (v)
            s += "*";
        s += m.names[static_cast<std::size_t>(t.pos[static_cast<std::size_t>(v)])];
        if (lv.code[static_cast<std::size_t>(v)])
            s += "[" + std::to_string(lv.code[static_cast<std::size_t>(v)]) + "]";
    }
    return s;
}

// ---- the saved form ------------------------------------------------------------------------

int anova_savemodel(const anova_model& m, int ncoef, bool manova)
{
    const int nv = static_cast<int>(m.vars.size());
    std::vector<unsigned char> out;
    put<std::int32_t>(out, nv);
    if (manova)
        put<std::int32_t>(out, static_cast<std::int32_t>(m.deps.size()));
    // The loader relies on this length before it reads any record, so chainsize must agree with
    // the bytes written by the term loop below.
    put<std::int32_t>(out, m.chainsize());
    saverec r{};
    r.centre = m.centre;
    r.depvar = m.depvar;
    lex_copyn(r.depname, m.depname.c_str(), sizeof r.depname);
    r.constant = m.constant;
    r.dev = m.dev;
    r.sstype = static_cast<std::uint8_t>(m.sstype);
    r.normwgt = m.normwgt;
    r.nvars = nv;
    // The saved capacity is the number of variables in use, so a rebuilt model has no room for
    // addvar to add another.
    r.capacity = nv;
    r.nterms = static_cast<std::int32_t>(m.terms.size());
    r.ncols = m.ncols;
    r.matsize0 = m.matsize0;
    r.rank = m.rank;
    r.wsum = m.wsum;
    put(out, r);
    for (int v : m.vars)
        put<std::int16_t>(out, static_cast<std::int16_t>(v));
    for (std::uint8_t k : m.kind)
        put<std::uint8_t>(out, k);
    for (const anova_term& t : m.terms) {
        put<std::int32_t>(out, recsize(t));
        put<std::int32_t>(out, t.link);
        put<std::int16_t>(out, static_cast<std::int16_t>(t.key));
        put<std::uint8_t>(out, static_cast<std::uint8_t>(t.nvars()));
        put<std::int16_t>(out, static_cast<std::int16_t>(t.levels.size()));
        put<std::uint8_t>(out, t.cont ? 1 : 0);
        for (int p : t.pos)
            put<std::int16_t>(out, static_cast<std::int16_t>(p));
        for (std::uint8_t o : t.ops)
            put<std::uint8_t>(out, o);
        for (const anova_level& l : t.levels) {
            put<std::int16_t>(out, static_cast<std::int16_t>(l.col));
            for (int v = 0; v < t.nvars(); ++v) {
                put<std::int16_t>(out, l.code[static_cast<std::size_t>(v)]);
                put<float>(out, l.val[static_cast<std::size_t>(v)]);
            }
        }
    }
    // The zero stands where the size of a further record would be and marks the end of the chain.
    put<std::int32_t>(out, 0);
    // The loader reads as many means as dependent variables, so m.means must be as long as m.deps.
    if (manova) {
        for (int v : m.deps)
            put<std::int16_t>(out, static_cast<std::int16_t>(v));
        for (double x : m.means)
            put<double>(out, x);
    }
    // The number ncoef becomes the object's length word. It has to equal m.k(), or anova_loadmodel
    // rejects the result with 909.
    if (!nobj_put(manova ? "manova" : "anova", NOBJ_EST, ncoef, out.data(), out.size()))
        return RC_NOMEM;
    // Each name has a fixed slot of 33 bytes, filled with zeros beforehand, so name i starts at 33
    // * i. One slot is kept even when there are no variables.
    std::vector<char> vn(static_cast<std::size_t>(std::max(nv, 1)) * 33, '\0');
    for (int i = 0; i < nv; ++i)
        lex_copyn(vn.data() + 33 * i, m.names[static_cast<std::size_t>(i)].c_str(), 33);
    if (!nobj_put(manova ? "mvn" : "vn", NOBJ_EST, nv, vn.data(), vn.size()))
        return RC_NOMEM;
    return 0;
}

// The reads follow anova_savemodel field by field, and each count is checked before it is used as
// a loop limit or an index. From the point where m is reset, a failure leaves it partly filled, so
// the caller may use it only after 0.
int anova_loadmodel(anova_model& m, bool manova)
{
    int len = 0;
    const void* p = nobj_find(manova ? "manova" : "anova", NOBJ_EST, &len);
    if (!p)
        return 301;
    reader rd{static_cast<const unsigned char*>(p), static_cast<std::size_t>(nobj_used(p))};
    const int nv = rd.get<std::int32_t>();
    const int ndep = manova ? rd.get<std::int32_t>() : 0;
    if (ndep < 0 || ndep > 32767)
        return 909;
    const int chainlen = rd.get<std::int32_t>();
    const saverec r = rd.get<saverec>();
    // Each variable takes 3 bytes, 2 for its number and 1 for its kind. Checking these and the
    // chain against the payload at the start keeps a damaged count from driving the loops below.
    // The sign tests come first because the sum converts to unsigned.
    if (rd.bad || nv < 0 || nv != r.nvars || chainlen < 4 || r.nterms < 0 || r.ncols < 0 ||
        rd.at + 3u * static_cast<std::size_t>(nv) + static_cast<std::size_t>(chainlen) > rd.n)
        return 909;
    m = anova_model{};
    m.centre = r.centre;
    m.depvar = r.depvar;
    char dep[33];
    // The saved bytes may lack a terminator, so the name passes through a bounded copy before it
    // becomes a string.
    lex_copyn(dep, r.depname, sizeof dep);
    m.depname = dep;
    m.constant = r.constant != 0;
    m.dev = r.dev != 0;
    m.sstype = r.sstype == 2 ? 2 : 1;
    m.normwgt = r.normwgt != 0;
    m.capacity = nv;
    m.ncols = r.ncols;
    m.matsize0 = r.matsize0;
    m.rank = r.rank;
    m.wsum = r.wsum;
    for (int i = 0; i < nv; ++i)
        m.vars.push_back(rd.get<std::int16_t>());
    for (int i = 0; i < nv; ++i)
        m.kind.push_back(rd.get<std::uint8_t>() ? 1 : 0);
    const std::size_t chainstart = rd.at;
    for (int ti = 0; ti < r.nterms; ++ti) {
        const std::size_t recstart = rd.at;
        const int size = rd.get<std::int32_t>();
        anova_term t;
        t.link = rd.get<std::int32_t>();
        t.key = rd.get<std::int16_t>();
        const int n = rd.get<std::uint8_t>();
        const int L = rd.get<std::int16_t>();
        t.cont = rd.get<std::uint8_t>() != 0;
        // The stored size must equal the formula of recsize for the counts just read, and the
        // record must end within the chain. Link and key are held to the number of terms because
        // they refer to terms of this chain.
        if (rd.bad || n < 1 || n > ANOVA_MAXTERMVARS || L < 0 || size != 14 + 3 * n + L * (6 * n + 2) ||
            recstart + static_cast<std::size_t>(size) > chainstart + static_cast<std::size_t>(chainlen) ||
            t.link < -2 || t.link >= r.nterms || t.key < 0 || t.key >= r.nterms)
            return 909;
        for (int v = 0; v < n; ++v) {
            const int pos = rd.get<std::int16_t>();
            // Positions index vars, kind and names without further checks elsewhere, as in
            // anova_termname.
            if (pos < 0 || pos >= nv)
                return 909;
            t.pos.push_back(pos);
        }
        for (int v = 0; v < n; ++v)
            t.ops.push_back(rd.get<std::uint8_t>());
        for (int l = 0; l < L; ++l) {
            anova_level lv;
            lv.col = rd.get<std::int16_t>();
            // Cell columns follow the dependent variables and the constant. With one dependent
            // variable and 5 cell columns the range is 2 to 6; with three it is 4 to 8.
            if (lv.col < std::max(ndep, 1) + 1 || lv.col > r.ncols + std::max(ndep, 1))
                return 909;
            for (int v = 0; v < n; ++v) {
                lv.code.push_back(rd.get<std::int16_t>());
                lv.val.push_back(rd.get<float>());
            }
            t.levels.push_back(std::move(lv));
        }
        if (rd.bad)
            return 909;
        m.terms.push_back(std::move(t));
    }
    if (rd.get<std::int32_t>() != 0 || rd.bad)
        return 909;
    // For anova ndep is 0 here, so neither loop reads anything.
    for (int i = 0; i < ndep; ++i)
        m.deps.push_back(rd.get<std::int16_t>());
    for (int i = 0; i < ndep; ++i)
        m.means.push_back(rd.get<double>());
    if (rd.bad)
        return 909;
    // The names of the fit.
    int vlen = 0;
    const char* vn = static_cast<const char*>(nobj_find(manova ? "mvn" : "vn", NOBJ_EST, &vlen));
    if (!vn || vlen != nv || nobj_used(vn) < 33 * nv)
        return 909;
    for (int i = 0; i < nv; ++i) {
        char buf[33];
        lex_copyn(buf, vn + 33 * i, sizeof buf);
        m.names.emplace_back(buf);
    }
    // This check has to wait until ncols and constant are restored, since k() is computed from
    // them: 5 cell columns and a constant need a length word of 6.
    if (len != m.k())
        return 909;
    // The dependent variables' names: after manova those of the equations.
    if (!manova) {
        m.depnames = {m.depname};
        return 0;
    }
    int blen = 0;
    const char* bn = static_cast<const char*>(nobj_find("_bn", NOBJ_EST, &blen));
    // The object must hold one slot of 33 bytes for each dependent variable. A mismatch counts as
    // missing results, 301, and not as a damaged model.
    if (!bn || blen != ndep || nobj_used(bn) < 33 * ndep)
        return 301;
    for (int i = 0; i < ndep; ++i) {
        char buf[33];
        lex_copyn(buf, bn + 33 * i, sizeof buf);
        m.depnames.emplace_back(buf);
    }
    return 0;
}

// The terms need no change, because they refer to positions and only the numbers behind those
// positions are replaced. On failure the variables before the missing name are already rebound, so
// the model should not be used to read data.
int anova_bindvars(anova_model& m)
{
    for (std::size_t i = 0; i < m.names.size(); ++i) {
        const int v = varname_lookup(m.names[i].c_str(), 1, true);
        if (v < 0)
            return -v;
        m.vars[i] = v;
    }
    return 0;
}

// ---- term specifications -------------------------------------------------------------------

std::vector<std::vector<int>> anova_termspec::sorted() const
{
    // The sorting is done on a copy, because ops runs parallel to the variables as written and
    // would no longer fit a sorted term.
    std::vector<std::vector<int>> s(terms);
    for (auto& t : s)
        std::sort(t.begin(), t.end());
    return s;
}

std::vector<int> anova_termspec::distinct() const
{
    std::vector<int> d;
    for (const auto& t : terms)
        d.insert(d.end(), t.begin(), t.end());
    // Sorting has to come first, as std::unique drops only neighbouring duplicates. Terms {2,0}
    // and {0,1} give 0, 0, 1, 2 and then 0, 1, 2.
    std::sort(d.begin(), d.end());
    d.erase(std::unique(d.begin(), d.end()), d.end());
    return d;
}

// The rows of [R | r]: the grammar shared by constraints and test
// hypotheses, the linear forms of compiled expressions, the list forms
// ([eq], [eq]: names, [eq1=eq2] ...), storing the rows in "Cns" or "Rr", and
// listing them.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/estimation/est_tests.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

// Turns a hypothesis or constraint into rows of k coefficients followed by a right-hand constant,
// kept as a matrix under the target name in the request. Text is first classified by
// test_spectype, and test_inittest or test_initreq fills a test_rowreq with the class, names and
// width of the current results. Expressions then go through test_exprow, which evaluates both
// sides symbolically, and name or equation lists through test_listforms. Both end by storing the
// rows and, on request, listing them with test_listrows. The request must be initialised before
// rows are built, since k fixes the width of each row and of the stored matrix.
est_collabels_t est_collabelhook = nullptr;

namespace {

// A linear form: k coefficients and the constant (last).
using linform = std::vector<double>;

std::string trim(const std::string& s)
{
    // Strips blanks only, not tabs. The separate exit for an all-blank string is needed because
    // substr would throw on a start of npos.
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Columns of "_b" of the current results (1 when absent).
int bcols()
{
    // The fallback of 1 keeps this usable as a divisor: coef_label computes j / cols and j % cols
    // with it.
    mat_nsguard g(MAT_NS_EST);
    mat_desc b;
    return mat_open("_b", &b) && b.cols > 0 ? b.cols : 1;
}

// Gives 0 when "_b" is absent, which equations_of raises to 1 so that its loop count covers at
// least one equation.
int brows()
{
    mat_nsguard g(MAT_NS_EST);
    mat_desc b;
    return mat_open("_b", &b) ? b.rows : 0;
}

// The equations of the request: ranges of columns of the name table (class
// 7: runs of equal equation names) and how many rows of "_b" there are.
struct equations {
    std::vector<std::pair<int, int>> runs;  // class 7: [first, end) of each equation
    bool multi_eq = false;                  // class 7
    int count = 1;                          // equations to loop over
};

// With several equation names each run becomes an equation of its own; otherwise all equations
// share the single run [0, ncoef), and count tells how often it is repeated.
equations equations_of(const test_rowreq& req)
{
    equations e;
    if (req.cls == EST_CLASS_POSTEDEQ) {
        e.multi_eq = true;
        const int n = static_cast<int>(req.names.size());
        // Only adjacent equal names are joined. Equation names a, a, b give the runs [0,2) and
        // [2,3), so count is 2.
        for (int i = 0; i < n;) {
            int j = i;
            while (j + 1 < n && req.names[static_cast<std::size_t>(j + 1)].eqtext() ==
                                    req.names[static_cast<std::size_t>(i)].eqtext())
                ++j;
            e.runs.emplace_back(i, j + 1);
            i = j + 1;
        }
        e.count = static_cast<int>(e.runs.size());
    } else {
        e.count = std::max(1, brows());
        e.runs.emplace_back(0, req.ncoef);
    }
    return e;
}

// Outside class 7 the equation index is ignored, because each equation uses the same column names.
std::pair<int, int> run_of(const equations& eqs, int e)
{
    return eqs.multi_eq ? eqs.runs[static_cast<std::size_t>(e)] : eqs.runs[0];
}

// Column c of equation e matched by operator and name in equation e2
// (class 7), -1 when e2 lacks it; for other classes e2 * cols + c.
int position_in(const test_rowreq& req, const equations& eqs, int e2, int c)
{
    // Coefficients are numbered row by row through "_b": with 3 columns, column 1 of equation 2 is
    // position 2 * 3 + 1 = 7.
    if (!eqs.multi_eq)
        return e2 * bcols() + c;
    const mat_stripe& s = req.names[static_cast<std::size_t>(c)];
    // In class 7 the two equations may hold their names in different orders or numbers, so the
    // counterpart is searched for instead of computed from an offset.
    const auto [f, end] = eqs.runs[static_cast<std::size_t>(e2)];
    for (int j = f; j < end; ++j) {
        const mat_stripe& t = req.names[static_cast<std::size_t>(j)];
        if (t.optext() == s.optext() && t.nametext() == s.nametext())
            return j;
    }
    return -1;
}

// A name in one equation: exact, else the only abbreviation.  The column, or
// -1 not found, -2 ambiguous.
int match_in(const test_rowreq& req, std::pair<int, int> run, const std::string& op, const std::string& name)
{
    // The exact pass comes first so that x can still be chosen when x1 is also present; by prefix
    // alone x would be ambiguous.
    for (int j = run.first; j < run.second; ++j) {
        const mat_stripe& t = req.names[static_cast<std::size_t>(j)];
        if (t.optext() == op && t.nametext() == name)
            return j;
    }
    // The operator must match in full; only the name may be shortened. With price and weight, "pr"
    // finds price; with price and profit it gives -2.
    int found = -1, n = 0;
    for (int j = run.first; j < run.second; ++j) {
        const mat_stripe& t = req.names[static_cast<std::size_t>(j)];
        if (t.optext() == op && t.nametext().compare(0, name.size(), name) == 0) {
            found = j;
            ++n;
        }
    }
    return n > 1 ? -2 : found;
}

// An equation written in brackets: its index, or a return code after the message.
int resolve_eq(const std::string& text, int* out)
{
    // The base outcome is refused along with unknown equations, so a caller that gets 0 can use
    // the result as an equation index.
    const int e = est_outcomeparse(text.c_str());
    if (e < 0 || e == EST_BASEOUTCOME)
        return err_noequation(text.c_str());
    *out = e;
    return 0;
}

// The name of coefficient j for listings.
std::string coef_label(const test_rowreq& req, int j)
{
    if (req.cls == EST_CLASS_ANOVA && j < static_cast<int>(req.collabels.size()))
        return req.collabels[static_cast<std::size_t>(j)];
    // Positions run through all design columns of one equation before the next: with eqcols 4,
    // position 6 is column 2 of equation 1.
    if (req.cls == EST_CLASS_MANOVA && req.eqcols > 0 && j % req.eqcols < static_cast<int>(req.collabels.size()))
        return "[" + est_outcomelabel(j / req.eqcols) + "]" + req.collabels[static_cast<std::size_t>(j % req.eqcols)];
    if (req.cls == EST_CLASS_MULTI) {
        const int cols = bcols();
        const mat_stripe& s = req.names[static_cast<std::size_t>(j % cols)];
        return "[" + est_outcomelabel(j / cols) + "]" + s.nametext();
    }
    // Positions beyond the name table get a made-up label, for example c7 for position 6, instead
    // of reading past its end.
    if (j >= static_cast<int>(req.names.size()))
        return "c" + std::to_string(j + 1);
    const mat_stripe& s = req.names[static_cast<std::size_t>(j)];
    std::string t;
    if (!s.eqtext().empty())
        t = "[" + s.eqtext() + "]";
    if (!s.optext().empty())
        t += s.optext() + ".";
    return t + s.nametext();
}

// The unit form of the coefficient named by a bare variable reference.
int bare_name(const test_rowreq& req, const std::string& op, const std::string& name, linform* f)
{
    // These classes accept no bare names; their coefficients enter a form by position, through
    // EXPR_OP_COEF in linrow.
    if (req.cls == EST_CLASS_ANOVA || req.cls == EST_CLASS_MULTI || req.cls == EST_CLASS_MANOVA)
        return err_msg(RC_SYNTAX);
    // The name must match exactly, without abbreviation, and the first match wins. The bound on k
    // keeps the write inside the coefficient part, and f must already have k + 1 elements.
    for (std::size_t j = 0; j < req.names.size() && static_cast<int>(j) < req.k; ++j) {
        if (req.names[j].optext() == op && req.names[j].nametext() == name) {
            (*f)[j] = 1;
            return 0;
        }
    }
    return err_regnotfound((op.empty() ? name : op + "." + name).c_str());
}

// The constant slot itself is not looked at. The test is made on the collected coefficients, so x
// - x counts as a constant.
bool is_constant(const linform& f, int k)
{
    for (int j = 0; j < k; ++j)
        if (f[static_cast<std::size_t>(j)] != 0)
            return false;
    return true;
}

// Walks a program compiled in constraint mode as a stack machine of linear forms.
int linrow(const test_rowreq& req, expr_code* rec, linform* out)
{
    const int k = req.k;
    // Operands push a form and operators combine the top ones, so a valid program ends with a
    // single form on the stack. Every form has k + 1 elements.
    std::vector<linform> st;
    auto fresh = [&] { return linform(static_cast<std::size_t>(k) + 1, 0.0); };
    // lastcode is the index of the last code word, hence the <=. Each case must consume its own
    // operand words, or the next one would be read as an opcode.
    for (int pc = 0; pc <= rec->lastcode;) {
        const int op = rec->code[pc++];
        switch (op) {
        case EXPR_OP_CONST: {
            linform f = fresh();
            // Constant numbers in the code start at 1, so 1 is subtracted to index the pool.
            f[static_cast<std::size_t>(k)] = expr_state.consts[rec->code[pc++] - 1];
            st.push_back(f);
            break;
        }
        // The base outcome, or a position outside 0 to k - 1, pushes an all-zero form, so that
        // coefficient counts as 0. The value that follows has to be skipped, since it would push a
        // second form and upset the operand count.
        case EXPR_OP_COEF: {
            const int pos = rec->code[pc++];
            linform f = fresh();
            if (pos != EST_BASEOUTCOME && pos >= 0 && pos < k)
                f[static_cast<std::size_t>(pos)] = 1;
            st.push_back(f);
            // The coefficient's value follows as a constant (0 in constraint mode).
            if (pc <= rec->lastcode && rec->code[pc] == EXPR_OP_CONST)
                pc += 2;
            break;
        }
        case EXPR_OP_NUMVAR: {
            linform f = fresh();
            if (int rc = bare_name(req, "", var_name(rec->code[pc++]), &f))
                return rc;
            st.push_back(f);
            break;
        }
        case EXPR_OP_TSVAR: {
            std::string text = expr_state.lits + rec->code[pc++];
            const int v = rec->code[pc++];
            // The trailing dot is removed before parsing. The lookup then uses the text that
            // prs_tsop_text produces, not the literal, for its comparison with optext().
            if (!text.empty() && text.back() == '.')
                text.pop_back();
            prs_tsop r;
            if (int rc = prs_tsop_parse(r, text.c_str()))
                return rc;
            linform f = fresh();
            if (int rc = bare_name(req, prs_tsop_text(&r, false), var_name(v), &f))
                return rc;
            st.push_back(f);
            break;
        }
        case 84: {  // _cons
            linform f = fresh();
            if (int rc = bare_name(req, "", "_cons", &f))
                return rc;
            st.push_back(f);
            break;
        }
        case 54:  // unary minus
            if (st.empty())
                return err_msg(131);
            // The constant slot is negated too: -(x + 2) becomes coefficient -1 and constant -2.
            for (double& x : st.back())
                x = -x;
            break;
        case 9:     // +
        case 10:    // -
        case 11:    // *
        case 13: {  // /
            if (st.size() < 2)
                return err_msg(131);
            // The right operand is copied before the pop destroys it; the left one stays on the
            // stack and is overwritten with the result.
            linform b = st.back();
            st.pop_back();
            linform& a = st.back();
            if (op == 9 || op == 10) {
                for (std::size_t j = 0; j < a.size(); ++j)
                    a[j] = op == 9 ? a[j] + b[j] : a[j] - b[j];
            } else if (op == 11) {
                // A product stays linear only if one side is constant. For (x + 2) * 3 the left
                // form {1, 2} is scaled by 3 to {3, 6}, constant slot included.
                if (is_constant(b, k)) {
                    const double c = b[static_cast<std::size_t>(k)];
                    for (double& x : a)
                        x *= c;
                } else if (is_constant(a, k)) {
                    const double c = a[static_cast<std::size_t>(k)];
                    for (std::size_t j = 0; j < b.size(); ++j)
                        b[j] *= c;
                    // With the constant on the left, the scaled right form must replace the left
                    // one, because only that slot is still on the stack.
                    a = b;
                } else {
                    return err_msg(131);
                }
            } else {
                // Only a nonzero constant may divide: x / 2 gives coefficient 0.5, while 2 / x and
                // x / 0 end with 131.
                const double c = b[static_cast<std::size_t>(k)];
                if (!is_constant(b, k) || c == 0)
                    return err_msg(131);
                for (double& x : a)
                    x /= c;
            }
            break;
        }
        // Any other opcode is treated as not linear and ends the walk.
        default: return err_msg(131);
        }
    }
    // An empty program leaves no form and is refused here as well.
    if (st.size() != 1)
        return err_msg(131);
    *out = st.back();
    return 0;
}

// Stores count rows as the target object; 0 or 950.
int store_rows(const test_rowreq& req, const std::vector<double>& rows, int count)
{
    mat_nsguard g(MAT_NS_EST);
    // The old object is dropped even for a count of 0, so having no rows is represented by the
    // target being absent, a state test_loadrows reports as false.
    mat_dropname(req.target.c_str(), MAT_NS_EST);
    if (count == 0)
        return 0;
    const int cols = req.k + 1;
    if (!mat_store(req.target.c_str(), MAT_FULL, rows.data(), cols, 0, count - 1, 0, cols - 1))
        return RC_NOMEM;
    return 0;
}

}  // namespace

// ---- classification ---------------------------------------------------------------------

int test_spectype(std::string& text)
{
    // Changes the caller's string: "a==b" becomes "a= b". The length stays the same, and later
    // code sees a single equals sign.
    for (std::size_t p = text.find("=="); p != std::string::npos; p = text.find("==", p))
        text.replace(p, 2, "= ");
    const std::string t = trim(text);
    if (t.empty() || t[0] == ',')
        return TEST_FORM_EMPTY;
    // Without a leading bracket an equals sign anywhere decides: "x = 2" is an expression, "x z" a
    // list.
    if (t[0] != '[')
        return t.find('=') != std::string::npos ? TEST_FORM_EXPR : TEST_FORM_LIST;
    const std::size_t close = t.find(']');
    if (close == std::string::npos)
        return TEST_FORM_INVALID;
    // An equals sign after the bracket outranks one inside it. "[a]x = [b]x" is an expression,
    // while "[a=b]" has nothing after the bracket and becomes the equality of two equations.
    const std::string after = trim(t.substr(close + 1));
    if (after.find('=') != std::string::npos)
        return TEST_FORM_EXPR;
    const bool two = t.substr(1, close - 1).find('=') != std::string::npos;
    std::string rest = after;
    // An optional _b or _coef after the bracket does not alter the form; test_listforms strips it
    // in the same way.
    for (const char* w : {"_b", "_coef"})
        if (rest.compare(0, std::strlen(w), w) == 0)
            rest = trim(rest.substr(std::strlen(w)));
    if (rest.empty() || rest[0] == ',')
        return two ? TEST_FORM_EQEQ : TEST_FORM_EQ;
    if (rest[0] == ':')
        return two ? TEST_FORM_EQEQLIST : TEST_FORM_EQLIST;
    // Something like "[a]x" is a list whose items carry their own brackets.
    return TEST_FORM_LIST;
}

int test_initreq(test_rowreq& req, const char* target, int form, bool accumulate, bool display)
{
    // Resets the whole request, so options such as common, constant or blankline have to be set
    // after this call. The 95xx codes are returned without a message here.
    req = test_rowreq{};
    req.target = target;
    req.form = form;
    req.accumulate = accumulate;
    req.display = display;
    req.cls = res_e_kind();
    if (req.cls != EST_CLASS_REGRESS && req.cls != EST_CLASS_ML && req.cls != EST_CLASS_MULTI &&
        req.cls != EST_CLASS_POSTED && req.cls != EST_CLASS_POSTEDEQ && req.cls != EST_CLASS_QREG &&
        req.cls != EST_CLASS_ROBREG)
        return 9501;
    req.names = est_coefnames();
    if (req.names.empty())
        return 9502;
    mat_nsguard g(MAT_NS_EST);
    mat_desc b;
    if (!mat_open("_b", &b))
        return 9503;
    req.ncoef = static_cast<int>(req.names.size());
    // For EST_CLASS_MULTI the names describe one equation only, while k covers all of "_b": 2 rows
    // of 3 columns give ncoef 3 and k 6.
    req.k = req.cls == EST_CLASS_MULTI ? b.rows * b.cols : req.ncoef;
    return 0;
}

int test_inittest(test_rowreq& req, int form, bool accumulate)
{
    const int cls = res_e_kind();
    // Other classes use the general set-up. Missing names or a missing "_b" become error 301 here,
    // while 9501 is passed on for the caller to handle.
    if (cls != EST_CLASS_ANOVA && cls != EST_CLASS_MANOVA) {
        const int rc = test_initreq(req, "Rr", form, accumulate, true);
        return rc == 9502 || rc == 9503 ? err_msg(301) : rc;
    }
    // The coefficients follow the design columns of the saved model: k of
    // them after anova, q per dependent variable after manova.
    req = test_rowreq{};
    req.target = "Rr";
    req.form = form;
    req.accumulate = accumulate;
    req.display = true;
    req.cls = cls;
    int len = 0;
    if (!nobj_find(cls == EST_CLASS_ANOVA ? "anova" : "manova", NOBJ_EST, &len) || len <= 0)
        return err_msg(301);
    mat_nsguard g(MAT_NS_EST);
    mat_desc b;
    if (!mat_open("_b", &b))
        return err_msg(301);
    req.collabels = est_collabelhook ? est_collabelhook(cls) : std::vector<std::string>{};
    // The labels must agree with the number of saved design columns. As len is positive, an unset
    // hook yields an empty list and ends in 301 too.
    if (static_cast<int>(req.collabels.size()) != len)
        return err_msg(301);
    req.names = est_coefnames();
    // Lets coef_label split a position into equation and design column.
    req.eqcols = len;
    req.ncoef = len;
    req.k = cls == EST_CLASS_ANOVA ? len : b.cols;
    return 0;
}

bool test_loadrows(const test_rowreq& req, std::vector<double>* rows, int* count)
{
    mat_nsguard g(MAT_NS_EST);
    mat_desc d;
    rows->clear();
    *count = 0;
    if (!mat_open(req.target.c_str(), &d) || d.rows == 0)
        return false;
    // Rows of another width belong to a different coefficient layout and can't be combined with
    // new ones. On each false return rows is empty and count is 0.
    if (d.cols != req.k + 1)
        return false;
    rows->resize(static_cast<std::size_t>(d.rows) * d.cols);
    mat_copyout(&d, rows->data());
    *count = d.rows;
    return true;
}

// ---- building rows ------------------------------------------------------------------------

int test_addrow(test_rowreq& req, const std::vector<double>& row)
{
    std::vector<double> rows;
    int count = 0;
    if (req.accumulate)
        test_loadrows(req, &rows, &count);
    // Both dimensions, including the extra constant column, are checked before storing, so the
    // saved rows are still intact after this error.
    if (count + 1 > settings.matsize || req.k + 1 > settings.matsize)
        return err_msg(908);
    rows.insert(rows.end(), row.begin(), row.end());
    ++count;
    if (int rc = store_rows(req, rows, count))
        return rc;
    return req.display ? test_listrows(req, false, rows, count) : 0;
}

// Moves coefficients to the left and constants to the right. 2*x + 3 = z + 5 gives the forms {2,
// 0, 3} and {0, 1, 5}, and thus the row {2, -1, 2}, that is 2x - z = 2.
int test_exprow(test_rowreq& req, expr_code* left, expr_code* right)
{
    if (req.k >= settings.matsize)
        return err_msg(908);
    linform l, r;
    if (int rc = linrow(req, left, &l))
        return rc;
    if (int rc = linrow(req, right, &r))
        return rc;
    const int k = req.k;
    std::vector<double> row(static_cast<std::size_t>(k) + 1);
    for (int j = 0; j < k; ++j)
        row[static_cast<std::size_t>(j)] = l[static_cast<std::size_t>(j)] - r[static_cast<std::size_t>(j)];
    row[static_cast<std::size_t>(k)] = r[static_cast<std::size_t>(k)] - l[static_cast<std::size_t>(k)];
    return test_addrow(req, row);
}

// Expects req.form to be what test_spectype found for this text, since the closing bracket and the
// colon are taken out without being checked again. New rows are gathered in memory and stored once
// at the end, so an error on a later item leaves the saved rows unchanged.
int test_listforms(test_rowreq& req, const std::string& text, bool rbuf)
{
    const int k = req.k;
    if (k >= settings.matsize)
        return err_msg(908);
    std::vector<double> rows;
    int count = 0;
    // False can mean no rows yet, which is fine, or rows of another width, which is an error;
    // opening the target again tells the two apart.
    if (req.accumulate && !test_loadrows(req, &rows, &count)) {
        mat_nsguard g(MAT_NS_EST);
        mat_desc d;
        if (mat_open(req.target.c_str(), &d) && d.rows > 0)
            return err_msg(908);
    }
    const int before = count;
    const equations eqs = equations_of(req);
    // The pointer goes into rows and may dangle after the next call, so each row is completed
    // before another is requested. room() is to be asked first.
    auto newrow = [&]() -> double* {
        rows.resize(rows.size() + static_cast<std::size_t>(k) + 1, 0.0);
        ++count;
        return rows.data() + rows.size() - (static_cast<std::size_t>(k) + 1);
    };
    auto room = [&]() { return count + 1 <= settings.matsize; };

    std::string t = trim(text);
    int eq1 = -1, eq2 = -1;
    std::string eq1text, eq2text;
    const int form = req.form;
    // Relies on the four bracket forms having consecutive values from TEST_FORM_EQ to
    // TEST_FORM_EQEQLIST.
    if (form >= TEST_FORM_EQ && form <= TEST_FORM_EQEQLIST) {
        const std::size_t close = t.find(']');
        const std::string inside = t.substr(1, close - 1);
        const std::size_t eqpos = inside.find('=');
        eq1text = trim(inside.substr(0, eqpos));
        if (int rc = resolve_eq(eq1text, &eq1))
            return rc;
        if (eqpos != std::string::npos) {
            eq2text = trim(inside.substr(eqpos + 1));
            if (int rc = resolve_eq(eq2text, &eq2))
                return rc;
        }
        t = trim(t.substr(close + 1));
        for (const char* w : {"_b", "_coef"})
            if (t.compare(0, std::strlen(w), w) == 0)
                t = trim(t.substr(std::strlen(w)));
        if (form == TEST_FORM_EQLIST || form == TEST_FORM_EQEQLIST)
            t = trim(t.substr(1));  // the colon
    }
    if (form == TEST_FORM_EQ || form == TEST_FORM_EQEQ) {
        // After a bare equation only a stop word may follow; other text is a syntax error.
        if (!t.empty() && !prs_is_stopword(t.substr(0, t.find(' ')).c_str()))
            return err_msg(RC_SYNTAX);
        const auto [f, end] = run_of(eqs, eq1);
        // Without the common option the equations must have equally many columns from version 800
        // on. Only the sizes are compared here; the names are matched one by one in the loop.
        if (form == TEST_FORM_EQEQ && eqs.multi_eq && !req.common && interp_state.version >= 800) {
            const auto [f2, end2] = run_of(eqs, eq2);
            if (end - f != end2 - f2) {
                out_classguard g;
                out_markupin(OUT_ERROR,
                             "{p}variables differ between equations{break}"
                             "(to test equality of coefficients in common, specify option -common-){p_end}\n");
                return RC_NOTFOUND;
            }
        }
        // Adds one row per column of the first equation. With 3 columns per equation, equating
        // equation 1 with equation 0 gives for column 2 the row with 1 at position 5 and -1 at
        // position 2.
        for (int c = f; c < end; ++c) {
            if (!req.constant && req.names[static_cast<std::size_t>(c)].nametext() == "_cons")
                continue;
            const int p1 = position_in(req, eqs, eq1, c);
            int p2 = -1;
            if (form == TEST_FORM_EQEQ) {
                p2 = position_in(req, eqs, eq2, c);
                if (p2 < 0) {
                    // With common, a name the second equation lacks is passed over from version
                    // 800 on; earlier versions stop with a bare return code.
                    if (req.common && interp_state.version >= 800)
                        continue;
                    if (req.common)
                        return RC_NOTFOUND;
                    return err_notfound(
                        ("[" + eq2text + "]" + req.names[static_cast<std::size_t>(c)].nametext()).c_str());
                }
            }
            if (!room())
                return err_msg(908);
            double* r = newrow();
            r[p1] = 1;
            // Subtracting instead of assigning matters when both equations are the same: p1 equals
            // p2 and the row becomes 0, not -1.
            if (p2 >= 0)
                r[p2] -= 1;
        }
    } else if (form == TEST_FORM_LIST || form == TEST_FORM_EQLIST || form == TEST_FORM_EQEQLIST) {
        std::size_t i = 0;
        while (i < t.size()) {
            while (i < t.size() && t[i] == ' ')
                ++i;
            if (i >= t.size())
                break;
            std::size_t j = i;
            int depth = 0;
            // Blanks inside brackets do not end an item, so "[a b]x z" splits into "[a b]x" and
            // "z".
            while (j < t.size() && (depth > 0 || t[j] != ' ')) {
                depth += t[j] == '[' ? 1 : t[j] == ']' ? -1 : 0;
                ++j;
            }
            std::string item = t.substr(i, j - i);
            i = j;
            // A stop word ends the list, but an item starting with a bracket is taken as a
            // coefficient.
            if (prs_is_stopword_w(item.c_str()) && item[0] != '[')
                break;
            // -1 means no equation was named, in which case the item applies to all of them.
            int ieq = form == TEST_FORM_LIST ? -1 : eq1;
            std::string ieqtext = eq1text;
            if (form == TEST_FORM_LIST && item[0] == '[') {
                const std::size_t close = item.find(']');
                if (close == std::string::npos)
                    return err_msg(RC_SYNTAX);
                ieqtext = item.substr(1, close - 1);
                if (int rc = resolve_eq(ieqtext, &ieq))
                    return rc;
                item = item.substr(close + 1);
                if (item.empty())
                    return err_msg(RC_SYNTAX);
            }
            char eqb[33], opb[20], nameb[33];
            if (int rc = expr_splitstripe(item.c_str(), eqb, opb, nameb, true))
                return rc;
            // An equation given within the name itself replaces the one from the brackets.
            if (eqb[0]) {
                ieqtext = eqb;
                if (int rc = resolve_eq(ieqtext, &ieq))
                    return rc;
            }
            const std::string op = opb, name = nameb;
            // The equations that receive a row.
            std::vector<int> targets;
            if (ieq >= 0)
                targets.push_back(ieq);
            else
                for (int e = 0; e < eqs.count; ++e)
                    targets.push_back(e);
            bool any = false;
            for (int e : targets) {
                // An unnamed equation gives one row for each match: with 2 equations of 3 columns,
                // a name in column 1 sets positions 1 and 4.
                const int c = match_in(req, run_of(eqs, e), op, name);
                if (c == -2)
                    return err_name(4, name.c_str());
                if (c == -1) {
                    // Only class 7 equations may lack the name, and only if none was specified;
                    // the any flag still catches a name that is in none of them.
                    if (eqs.multi_eq && ieq < 0)
                        continue;  // this equation lacks the name
                    return err_notfound(item.c_str());
                }
                any = true;
                const int p1 = eqs.multi_eq ? c : e * bcols() + c;
                int p2 = -1;
                if (form == TEST_FORM_EQEQLIST) {
                    // Looks up the full name of column c, so an abbreviation resolved in the first
                    // equation means the same coefficient in the second.
                    p2 = position_in(req, eqs, eq2, c);
                    if (p2 < 0)
                        return err_notfound(("[" + eq2text + "]" + name).c_str());
                }
                if (!room())
                    return err_msg(908);
                double* r = newrow();
                r[p1] = 1;
                if (p2 >= 0)
                    r[p2] -= 1;
            }
            if (!any)
                return err_notfound(item.c_str());
        }
    }
    // When accumulating without new rows the saved ones are left alone. Otherwise a count of 0
    // still goes to store_rows, which then removes the old target.
    if (count > before || !req.accumulate) {
        if (int rc = store_rows(req, rows, count))
            return rc;
    }
    // The count includes rows loaded earlier, so this error appears only if there are none at all.
    if (count == 0)
        return err_msg(302);
    // rbuf asks for saved results, so it runs the listing even with display off.
    return req.display || rbuf ? test_listrows(req, rbuf, rows, count) : 0;
}

// ---- listing -------------------------------------------------------------------------------

int test_listrows(const test_rowreq& req, bool rbuf, const std::vector<double>& rows, int count)
{
    out_classguard g;
    const int k = req.k;
    // Saved results are cleared first so that no cns macros of a longer earlier list remain.
    if (rbuf) {
        res_r_clear();
    } else if (req.blankline) {
        out_textin(OUT_TEXT, "\n");
    }
    for (int i = 0; i < count; ++i) {
        const double* r = rows.data() + static_cast<std::size_t>(i) * (k + 1);
        std::string s;
        bool first = true;
        for (int j = 0; j < k; ++j) {
            const double v = r[j];
            if (v == 0)
                continue;
            // The row {1, -2, 0, 3} for x, z, w reads "x - 2 z = 3": no plus before the first
            // term, zero coefficients left out and a magnitude of 1 not printed. The saved form
            // writes "2*z" and uses a wider number format.
            s += v < 0 ? "-" : first ? "" : "+";
            first = false;
            const double a = std::fabs(v);
            if (a != 1)
                s += " " + est_fmttrim(rbuf ? "%18.0g" : "%9.0g", a) + (rbuf ? "*" : " ");
            else
                s += " ";
            s += coef_label(req, j) + " ";
        }
        s += "= " + est_fmttrim(rbuf ? "%18.0g" : "%9.0g", r[k]);
        if (rbuf) {
            // Rows are saved as cns1, cns2 and so on. A failure returns at once, before the count
            // is saved as k.
            if (int rc = res_r_macro(("cns" + std::to_string(i + 1)).c_str(), trim(s).c_str()))
                return rc;
            continue;
        }
        char head[16];
        std::snprintf(head, sizeof head, " (%2d) ", i + 1);
        out_textin(OUT_TEXT, head);
        out_textin(OUT_RESULT, s);
        if (int rc = out_nl())
            return rc;
    }
    if (rbuf) {
        res_r_scalar("k", count);
        return 0;
    }
    return out_flush();
}

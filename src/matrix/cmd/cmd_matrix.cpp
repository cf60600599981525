// The matrix command: the subcommand dispatcher, matrix references, the
// definition and element-assignment forms, drop, rename and the row and
// column naming subcommands.  Every failure drops the scratch matrices
// "<mat1>" to "<mat3>", and the current matrix namespace is restored on the
// way out.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>

#include "matrix_cmd.h"
#include "matrix_private.h"
#include "zanto/data/dataset.h"
#include "zanto/estimation/estimation.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/matrix_cmd/matrix_cmd.h"

// ---- matrix references -------------------------------------------------------------

namespace {

// The standard delimiters without "(" and ")": r(name) is one token.
const char kRefDelims[] = " \\\"'`~:;,<>/?!@|#$%^&*-+=[]{}";

}  // namespace

// Reads one matrix reference from the line and writes it to tag as a letter followed by the name,
// so callers find the bare name at tag + 1. Mode 0 accepts a plain name only, mode 1 also r(), e()
// and return(), and mode 2 is for a target: it refuses r() and takes e() only while
// interp_state.rclass is 3 and return() only while it is 1.
int mat_parseref(char* tag, int mode)
{
    const std::string t = tok_next(kRefDelims);
    char letter = 'm';
    std::string name = t;
    // A bare name may itself start with r or e, so the parenthesis in second place decides: r(b)
    // is a reference, rb a plain name. The size test comes first because t may be empty.
    const bool rform = t.size() >= 2 && t[1] == '(' && (t[0] == 'r' || t[0] == 'e');
    const bool retform = t.compare(0, 7, "return(") == 0;
    if (rform || retform) {
        if (mode == 0)
            return err_msg(RC_SYNTAX);
        const std::size_t open = t.find('(');
        // The inner name needs at least one character. For r(b) open is 1 and the size 4, which
        // just meets open + 3, and the substr below takes 4 - 1 - 2 = 1 character. r() has size 3
        // and is refused.
        if (t.back() != ')' || t.size() < open + 3)
            return err_msg(RC_SYNTAX);
        name = t.substr(open + 1, t.size() - open - 2);
        if (int rc = lex_chkname(name.c_str(), true))
            return rc;
        // return(b) and r(b) both begin with r, so the capital R keeps them apart in the tag.
        letter = retform ? 'R' : t[0];
        if (mode == 2) {
            if (letter == 'r')
                return err_msg(RC_SYNTAX);
            if (letter == 'e' && interp_state.rclass != 3)
                return err_msg(152);
            if (letter == 'R' && interp_state.rclass != 1)
                return err_msg(151);
        }
    } else if (int rc = lex_chkname(name.c_str(), true)) {
        return rc;
    }
    mat_tagname(tag, name.c_str(), letter);
    return 0;
}

// ---- definition and element assignment -------------------------------------------

namespace {

// Tells whether nothing but blanks follows the current token; a null rest counts as blank.
bool rest_blank()
{
    const char* r = tok_rest();
    return !r || *lex_skipblanks(r) == '\0';
}

// Compiles the rest of the line as a matrix expression into the shared record.
int compile_rhs(expr_code** rec)
{
    expr_resetpools();
    mat_state.curns = MAT_NS_USER;
    *rec = &prs_expcode();
    if (int rc = expr_compilemat(*rec, EXPR_KIND_NUMMAT, false, false, true))
        return rc;
    return rest_blank() ? 0 : err_msg(RC_SYNTAX);
}

// An index expression of an element assignment, up to "," or "]".
int element_index(bool last, int* out)
{
    expr_code& rec = prs_expcode();
    if (int rc = expr_compile(&rec, EXPR_KIND_NUM, last, false))
        return rc;
    // The closing token is checked before the index is evaluated, so A[1 2] fails as a syntax
    // matter and not as a bad index.
    if (int rc = tok_expect(last ? ']' : ','))
        return rc;
    // The index is evaluated at once because the second index and the right-hand side are compiled
    // into the same shared record.
    const double v = expr_evalnum(&rec, 1);
    if (mat_ismiss(v))
        return err_msg(RC_CONFORMABILITY);
    // Rounds to the nearest integer with halves going up: 2.5 gives 3, 0.5 gives 1, and 0.4 gives
    // 0, which is refused. The range test is made on the double, before the cast to int.
    const double r = std::floor(v + 0.5);
    if (r < 1 || r > MAT_MAXDIM)
        return err_msg(RC_CONFORMABILITY);
    *out = static_cast<int>(r);
    return 0;
}

// Handles name[row, col] = expression, entered with the "[" already consumed by matrix_define. The
// value may be a scalar for one element or a matrix whose top left corner lands on that element.
int assign_element(const std::string& name)
{
    mat_boundsguard bg;
    int row = 0, col = 0;
    if (int rc = element_index(false, &row))
        return rc;
    if (int rc = element_index(true, &col))
        return rc;
    if (int rc = tok_expect('='))
        return rc;
    // The right-hand side is evaluated before the target is opened or converted, so an expression
    // that mentions the target sees its old contents.
    expr_code* rec = nullptr;
    if (int rc = compile_rhs(&rec))
        return rc;
    double value = 0;
    bool ismat = false;
    if (int rc = expr_evalmat(rec, "<matsub>", 'm', &value, &ismat))
        return rc;
    // From here on every return removes the temporary matrix, including the conformability errors
    // below.
    struct subdropper {
        ~subdropper() { mat_dropname("<matsub>", MAT_NS_USER); }
    } drop;
    mat_desc d;
    if (int rc = mat_openns(name.c_str(), MAT_NS_USER, &d))
        return rc;
    // A scalar on the diagonal cannot break symmetry, so A[2,2] = 5 leaves a symmetric matrix in
    // its compact kind. A[1,2] = 5, or any matrix value, needs full storage first, since only one
    // of the two mirrored elements may change.
    const bool diag_in_place = !ismat && row == col && d.kind == MAT_SYM;
    if (!diag_in_place && d.kind != MAT_FULL) {
        mat_work w;
        if (int rc = w.alloc())
            return rc;
        if (int rc = mat_setkind(MAT_FULL, name.c_str(), MAT_NS_USER, w.get()))
            return rc;
        mat_state.curns = MAT_NS_USER;
        // The descriptor was filled before the change of kind and has to be read again.
        mat_open(name.c_str(), &d);
    }
    if (!ismat) {
        if (row > d.rows || col > d.cols)
            return err_msg(RC_CONFORMABILITY);
        mat_set(&d, row - 1, col - 1, value);
        return 0;
    }
    mat_desc s;
    mat_state.curns = MAT_NS_USER;
    mat_open("<matsub>", &s);
    mat_open(name.c_str(), &d);
    // The whole block is checked before the first element is written, so a block that does not fit
    // changes no element. With 4 rows, a 2-row block at row 3 gives 2 + 2 = 4 and fits; at row 4
    // it gives 5 and is refused.
    if (row - 1 + s.rows > d.rows || col - 1 + s.cols > d.cols)
        return err_msg(RC_CONFORMABILITY);
    for (int i = 0; i < s.rows; ++i)
        for (int j = 0; j < s.cols; ++j)
            mat_set(&d, row - 1 + i, col - 1 + j, mat_get(&s, i, j));
    return 0;
}

// The older form newname = oldname[rowspec, colspec] (version below 5.01).
int old_subscript(const std::string& newname)
{
    const std::string old = tok_next(tok_delims_std);
    if (int rc = lex_chkname(old.c_str(), true))
        return rc;
    if (std::string(tok_next(tok_delims_std)) != "[")
        return err_msg(RC_SYNTAX);
    // Each pair holds the first and last index of its specification, which is looked up against
    // the row names for the first and the column names for the second.
    int r0 = 0, r1 = 0, c0 = 0, c1 = 0;
    if (int rc = mat_subscript(old.c_str(), mat_rowns_of(MAT_NS_USER), &r0, &r1))
        return rc;
    if (std::string(tok_next(tok_delims_std)) != ",")
        return err_msg(RC_SYNTAX);
    if (int rc = mat_subscript(old.c_str(), mat_colns_of(MAT_NS_USER), &c0, &c1))
        return rc;
    if (std::string(tok_next(tok_delims_std)) != "]" || !rest_blank())
        return err_msg(RC_SYNTAX);
    mat_work w;
    if (int rc = w.alloc())
        return rc;
    char src[34], dst[34];
    mat_tagname(src, old.c_str(), 'm');
    mat_tagname(dst, newname.c_str(), 'm');
    return mat_submat_tag(src, w.get(), dst, r0, c0, r1, c1);
}

// Serves "define", "substitute" and the form without a subcommand. The target name is checked
// first, then the next token chooses between element assignment and a whole matrix.
int matrix_define(int)
{
    const std::string name = tok_next(tok_delims_std);
    if (int rc = mat_checkdefname(name))
        return rc;
    const std::string op = tok_next(tok_delims_std);
    if (op == "[")
        return assign_element(name);
    if (op != "=")
        return err_msg(RC_SYNTAX);
    // Looks two tokens ahead for a name followed by "[" and then goes back, so that whichever
    // route is taken parses the right-hand side from its start.
    if (interp_state.version <= 500) {
        tok_pos pos;
        tok_getpos(pos);
        const std::string a = tok_next(tok_delims_std), b = tok_next(tok_delims_std);
        tok_setpos(pos);
        if (b == "[" && lex_chkname(a.c_str(), false) == 0)
            return old_subscript(name);
    }
    mat_boundsguard bg;
    expr_code* rec = nullptr;
    if (int rc = compile_rhs(&rec))
        return rc;
    if (int rc = expr_matassign(rec, name.c_str(), 'm'))
        return rc;
    char tag[34];
    return mat_fillstripes(mat_tagname(tag, name.c_str(), 'm'));
}

// ---- drop, rename ---------------------------------------------------------------------

int matrix_drop(int)
{
    // A positive result is an error code, -1 asks for everything to be freed, and any other value
    // leaves the names to be read from the line by the loop below.
    const int r = prs_namelist_all(MAT_NS_USER, false, false, "matrix");
    if (r > 0)
        return r;
    if (r == -1) {
        for (int ns : {MAT_NS_USER, 10, 11})
            nobj_freetype(ns);
        return 0;
    }
    for (;;) {
        const std::string t = tok_next(tok_delims_std);
        if (t.empty())
            break;
        mat_drop(t.c_str());
    }
    return 0;
}

int matrix_rename(int)
{
    char oldtag[34], newtag[34];
    if (int rc = mat_parseref(oldtag, 1))
        return rc;
    if (int rc = mat_parseref(newtag, 2))
        return rc;
    // The letter at the front of the tag is skipped, since only the name itself can be reserved.
    if (int rc = lex_chkreserved(newtag + 1))
        return rc;
    bool replace = false;
    std::string t = tok_next(tok_delims_std);
    if (t == ",") {
        // Only the full word replace is accepted; repeating it has no further effect, and a comma
        // with nothing after it is allowed.
        for (t = tok_next(tok_delims_std); !t.empty(); t = tok_next(tok_delims_std)) {
            if (t != "replace")
                return err_msg(RC_SYNTAX);
            replace = true;
        }
    } else if (!t.empty()) {
        return err_msg(RC_SYNTAX);
    }
    // Looks a tag up in the namespace its letter selects; the guard confines that switch to the
    // lookup.
    auto exists = [](const char* tag) {
        mat_nsguard g(mat_ns(tag));
        mat_desc d;
        return mat_open(tag + 1, &d) != nullptr;
    };
    if (!exists(oldtag))
        return mat_refnotfound(oldtag);
    // Renaming a matrix to itself succeeds without doing anything. This must come before the next
    // test, which would find the matrix under its own name and demand replace.
    if (std::strcmp(oldtag, newtag) == 0 && mat_ns(oldtag) == mat_ns(newtag))
        return 0;
    if (!replace && exists(newtag))
        return err_name(3, mat_refname(newtag).c_str());
    return mat_move(newtag, oldtag, replace);
}

// ---- row and column names -----------------------------------------------------------

// One word of a naming subcommand, split into its parts.
struct nameword {
    // When this is false the entry keeps its old equation; likewise an empty name keeps the old
    // operator and name.
    bool haseq = false;
    std::string eq, op, name;
};

// The argument selects the form: 0 row names, 1 row equations, 2 column names, 3 column equations.
// Words are parsed and counted first, then merged into the existing stripe, which is written back
// in one step, so an error in a word leaves the old names in place.
int matrix_names(int which)
{
    const bool rows = which == 0 || which == 1;
    const bool eqs = which == 1 || which == 3;
    char name[33];
    mat_desc d;
    mat_state.curns = MAT_NS_USER;
    if (int rc = mat_parsename(name, &d))
        return rc;
    if (int rc = tok_expect('='))
        return rc;
    const int n = rows ? d.rows : d.cols;
    // Words are separated by blanks only; a quoted word may hold blanks.
    std::vector<nameword> words;
    for (std::string w = tok_next(tok_delims_blank); !w.empty(); w = tok_next(tok_delims_blank)) {
        const std::string text = w[0] == '"' ? w.substr(1) : w;
        nameword nw;
        // For the equation forms a word without a colon is an equation name as a whole, of at most
        // 32 characters. With a colon it is split as for the name forms and can set the name as
        // well.
        if (eqs && text.find(':') == std::string::npos) {
            if (text.size() > 32)
                return err_name(1, text.c_str());
            nw.haseq = true;
            nw.eq = text;
        } else {
            char e[33], o[20], nm[33];
            if (int rc = expr_splitstripe(text.c_str(), e, o, nm, true))
                return rc;
            nw.haseq = e[0] != '\0';
            nw.eq = e;
            nw.op = o;
            nw.name = nm;
        }
        words.push_back(nw);
    }
    if (words.empty())
        return err_msg(RC_SYNTAX);
    if (static_cast<int>(words.size()) > n)
        return err_msg(RC_CONFORMABILITY);
    // Starting from the current entries lets the parts a word does not mention survive: roweq with
    // plain words changes the equations and keeps the row names.
    std::vector<mat_stripe> entries = mat_stripe_read(name, MAT_NS_USER, rows ? MAT_ROWS : MAT_COLS, n);
    for (int i = 0; i < n; ++i) {
        // Fewer words than entries: the last word applies to the rest.
        const nameword& w = words[std::min<std::size_t>(static_cast<std::size_t>(i), words.size() - 1)];
        mat_stripe& e = entries[static_cast<std::size_t>(i)];
        std::string eq = e.eqtext(), op = e.optext(), nm = e.nametext();
        if (w.haseq)
            eq = w.eq;
        if (!w.name.empty()) {
            nm = w.name;
            op = w.op;
        }
        mat_stripeset(&e, 0, eq.c_str(), op.c_str(), nm.c_str());
    }
    if (mat_stripe_write(name, MAT_NS_USER, rows ? MAT_ROWS : MAT_COLS, entries))
        return RC_NOMEM;
    return 0;
}

// ---- the dispatcher --------------------------------------------------------------------

struct subcommand {
    const char* word;
    int min;              // shortest abbreviation; the length of the word when only the whole word counts
    int (*handler)(int);  // null: its subsystem is not built yet
    int arg;
};

// These adapters fit matrix_names to the handler signature; the argument from the table is
// ignored.
int matrix_rownames(int) { return matrix_names(0); }
int matrix_roweq(int) { return matrix_names(1); }
int matrix_colnames(int) { return matrix_names(2); }
int matrix_coleq(int) { return matrix_names(3); }

// The 25 subcommands in the order in which a typed word is matched.
const subcommand kSubcommands[] = {
    {"input", 2, cmd_matrix_input, 0},
    {"define", 3, matrix_define, 0},
    {"accum", 2, cmd_matrix_accum, 0},
    {"cat", 3, cmd_matrix_cat, 0},
    {"coleq", 4, matrix_coleq, 0},
    {"colnames", 4, matrix_colnames, 0},
    {"dir", 1, cmd_matrix_dir, 0},
    {"dispCns", 7, cmd_matrix_dispcns, 0},
    {"drop", 4, matrix_drop, 0},
    {"eigenvalues", 8, cmd_matrix_eigenvalues, 0},
    {"list", 1, cmd_matrix_list, 0},
    {"glsaccum", 4, cmd_matrix_glsaccum, 0},
    {"opaccum", 7, cmd_matrix_opaccum, 0},
    {"makeCns", 6, cmd_matrix_makecns, 0},
    {"mlout", 4, cmd_matrix_mlout, 0},
    {"post", 4, cmd_matrix_post, 0},
    {"roweq", 4, matrix_roweq, 0},
    {"rownames", 4, matrix_rownames, 0},
    {"score", 3, cmd_matrix_score, 0},
    {"substitute", 3, matrix_define, 0},
    {"svd", 3, cmd_matrix_svd, 0},
    {"symeigen", 4, cmd_matrix_symeigen, 0},
    {"vecaccum", 4, cmd_matrix_vecaccum, 0},
    {"repost", 6, cmd_matrix_repost, 0},
    {"rename", 3, matrix_rename, 0},
};
// The array takes its size from its rows, so this fails the build when a row is added or removed
// without updating the count.
static_assert(sizeof(kSubcommands) / sizeof(kSubcommands[0]) == 25, "the matrix command has 25 subcommands");

// Looks at the second token before trying any subcommand: "=" or "[" there means a definition,
// even when the first word could also be a subcommand.
int matrix_sub()
{
    mat_state.curns = MAT_NS_USER;
    // Starts with the whole dataset as the observation range, whatever the previous command left
    // in prs_cmd.
    prs_cmd.in_first = 1;
    prs_cmd.in_last = static_cast<int>(ds_obsarea.nobs);
    tok_pos pos;
    tok_getpos(pos);
    char first[tok_bufsize];
    lex_copyn(first, tok_next(tok_delims_std), sizeof first);
    const std::string second = tok_next(tok_delims_std);
    if (second == "=" || second == "[") {
        tok_setpos(pos);
        return matrix_define(0);
    }
    // Goes back and steps over the first word only, so the handler starts reading right after the
    // subcommand.
    tok_setpos(pos);
    tok_next(tok_delims_std);
    // The first row that matches wins, so order and minimum lengths matter together: "d" passes
    // over define, which needs three letters, and reaches dir, while "de" matches nothing and ends
    // in error 501.
    for (const subcommand& s : kSubcommands) {
        if (!prs_isabbrev(first, s.word, s.min))
            continue;
        if (!s.handler)
            break;
        return s.handler(s.arg);
    }
    return err_msg(501);
}

// Subcommands such as accum build their results under these names and may return an error with
// them still stored, so the cleanup is done once for all of them in cmd_matrix.
void drop_scratch()
{
    for (const char* n : {"<mat1>", "<mat2>", "<mat3>"})
        mat_dropname(n, MAT_NS_USER);
}

}  // namespace

int cmd_matrix(int)
{
    // Declared first so that the caller's namespace comes back only after the scratch matrices
    // have been dropped.
    mat_nsguard g;
    const int rc = matrix_sub();
    if (rc)
        drop_scratch();
    return rc;
}

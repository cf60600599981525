// Evaluation of matrix expressions.  The expression interpreter runs the
// compiled program and hands every matrix opcode to expr_svc_matop here.
// Intermediate results are temporaries of the user class named "1" followed
// by a counter (no user name can begin with a digit); each operation writes
// its result over a temporary operand when it can, so that named matrices
// are never changed.  A failing operation throws, expr_evalmat catches it,
// drops every temporary of the run and returns the operation's code.
#include <cmath>
#include <cstring>
#include <string>

#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// The error return of a matrix run.
struct mat_runerror {
    int rc;
};

// The state of the matrix run in progress.
struct matrun_t {
    bool active = false;
    int counter = 0;          // temporaries "1" .. counter exist (some may be gone)
    bool scalarflag = false;  // opcode 119 ran: a number was made a 1 x 1 matrix
    mat_work work;            // matsize x matsize scratch of the operations
};
matrun_t matrun;

bool istemp(const char* tag) { return tag[0] == 'm' && tag[1] == '1'; }

void newtemp(char* slot)
{
    ++matrun.counter;
    mat_tagname(slot, ("1" + std::to_string(matrun.counter)).c_str(), 'm');
}

double* work()
{
    if (!matrun.work.get())
        if (int rc = matrun.work.alloc())
            throw mat_runerror{rc};
    return matrun.work.get();
}

void check(int rc)
{
    if (rc)
        throw mat_runerror{rc};
}

void copyslot(char* dst, const char* src) { std::memcpy(dst, src, 34); }

// One matrix operand in slot: the result goes over a temporary operand,
// else into a new temporary whose name takes the slot.
template <class F>
void unary(char* slot, F op)
{
    char dest[34];
    if (istemp(slot))
        copyslot(dest, slot);
    else
        newtemp(dest);
    check(op(dest, slot));
    copyslot(slot, dest);
}

// Two matrix operands: left and right are the operands in source order;
// lo is the deeper stack slot, which receives the result.
template <class F>
void binary(char* lo, char* left, char* right, F op)
{
    char dest[34], l[34], r[34];
    copyslot(l, left);
    copyslot(r, right);
    if (istemp(l)) {
        copyslot(dest, l);
        check(op(dest, l, r));
        if (istemp(r))
            mat_droptag(r);
    } else if (!istemp(r)) {
        newtemp(dest);
        check(op(dest, l, r));
    } else {
        copyslot(dest, r);
        check(op(dest, l, r));
    }
    copyslot(lo, dest);
}

// Drops a temporary that an operation has consumed.
void consume(const char* tag)
{
    if (istemp(tag))
        mat_droptag(tag);
}

// The functions that read one number from a matrix operand: the operand
// is popped (a temporary is dropped) and the number pushed.
template <class F>
void matnumber(expr_stacks& st, F f)
{
    const double v = f(st.mat[st.msp]);
    consume(st.mat[st.msp]);
    --st.msp;
    st.num[++st.sp] = v;
}

void run_op(int op, int operand, expr_stacks& st)
{
    double* num = st.num;
    int& sp = st.sp;
    char(*mat)[34] = st.mat;
    int& msp = st.msp;
    switch (op) {
    case 51: {  // element A[i, j]: matrix, row from, row to, column from, column to
        const double v = mat_fn_el(mat[msp], num[sp], num[sp - 2]);
        consume(mat[msp]);
        --msp;
        sp -= 3;
        num[sp] = v;
        return;
    }
    case 44: matnumber(st, mat_fn_trace); return;
    case 45: matnumber(st, mat_fn_det); return;
    case 47: matnumber(st, [](const char* a) { return mat_fn_dimof(a, MAT_ROWS); }); return;
    case 48: matnumber(st, [](const char* a) { return mat_fn_dimof(a, MAT_COLS); }); return;
    case 52: matnumber(st, mat_fn_diag0cnt); return;
    case 208: matnumber(st, mat_fn_matmissing); return;
    case 229: matnumber(st, mat_fn_issym); return;
    case 46: {  // mreldif(A, B): A on top
        const double v = mat_fn_mreldif(mat[msp], mat[msp - 1]);
        consume(mat[msp]);
        consume(mat[msp - 1]);
        msp -= 2;
        num[++sp] = v;
        return;
    }
    case 49:
    case 50: {  // rownumb(A, s), colnumb(A, s)
        const double v = mat_fn_namenumb(mat[msp], st.str[st.ssp], op == 49 ? MAT_ROWS : MAT_COLS);
        --st.ssp;
        consume(mat[msp]);
        --msp;
        num[++sp] = v;
        return;
    }
    case 139: {  // el(A, i, j): i on top
        const double v = mat_fn_el(mat[msp], num[sp], num[sp - 1]);
        consume(mat[msp]);
        --msp;
        num[--sp] = v;
        return;
    }
    case 113: {
        char dest[34];
        newtemp(dest);
        check(mat_fn_I(dest, num[sp--], work()));
        copyslot(mat[++msp], dest);
        return;
    }
    case 114: {
        char dest[34];
        newtemp(dest);
        check(mat_fn_J(dest, num[sp], num[sp - 1], num[sp - 2], work()));
        sp -= 3;
        copyslot(mat[++msp], dest);
        return;
    }
    case 115: {
        char dest[34];
        newtemp(dest);
        check(mat_fn_matuniform(dest, num[sp], num[sp - 1], work()));
        sp -= 2;
        copyslot(mat[++msp], dest);
        return;
    }
    case 116: unary(mat[msp], [](const char* d, const char* a) { return mat_scalemul(d, a, -1.0, work()); }); return;
    case 117: {  // number + matrix: the number as a 1 x 1 temporary with default names
        char t[34];
        newtemp(t);
        check(mat_from_scalar(t, num[sp--], false, true));
        char right[34];
        copyslot(right, mat[msp]);
        binary(mat[msp], t, right,
               [](const char* d, const char* a, const char* b) { return mat_add(d, a, b, work()); });
        return;
    }
    case 119: {
        char dest[34];
        newtemp(dest);
        check(mat_from_scalar(dest, num[sp--], true, true));
        matrun.scalarflag = true;
        copyslot(mat[++msp], dest);
        return;
    }
    case 118:
    case 120:
    case 124:
    case 125:
    case 126:
    case 206: {
        // Infix operators have the right operand on top; hadamard()'s first
        // argument is on top.
        char* lo = mat[msp - 1];
        char* hi = mat[msp];
        char* left = op == 206 ? hi : lo;
        char* right = op == 206 ? lo : hi;
        auto f = [op](const char* d, const char* a, const char* b) {
            switch (op) {
            case 118: return mat_add(d, a, b, work());
            case 120: return mat_mul(d, a, b, work());
            case 124: return mat_hjoin(d, a, b, work());
            case 125: return mat_vjoin(d, a, b, work());
            case 126: return mat_kron(d, a, b, work());
            default: return mat_fn_hadamard(d, a, b, work());
            }
        };
        binary(lo, left, right, f);
        --msp;
        // The Kronecker product has named its rows and columns by its own
        // rule (an unnamed entry of the left operand gives the equation "r" or
        // "c" and its position): those names stand, rather than the default
        // names that a number made a matrix would otherwise bring.
        if (op == 126)
            matrun.scalarflag = false;
        return;
    }
    case 121: {
        const double x = num[sp--];
        if (x == 0 || mat_ismiss(x))
            throw mat_runerror{err_msg(RC_MATMISSING)};
        unary(mat[msp], [x](const char* d, const char* a) { return mat_scalemul(d, a, 1.0 / x, work()); });
        return;
    }
    case 122: {
        const double x = num[sp--];
        unary(mat[msp], [x](const char* d, const char* a) { return mat_scalemul(d, a, x, work()); });
        return;
    }
    case 123: unary(mat[msp], [](const char* d, const char* a) { return mat_transpose(d, a, work()); }); return;
    case 127:
    case 128:
    case 129:
    case 130:
    case 131:
    case 132:
    case 207:
        unary(mat[msp], [op](const char* d, const char* a) {
            switch (op) {
            case 127: return mat_fn_syminv(d, a, work());
            case 128: return mat_fn_corr(d, a, work());
            case 129: return mat_fn_diag(d, a, work());
            case 130: return mat_fn_vecdiag(d, a, work());
            case 131: return mat_fn_cholesky(d, a, work());
            case 132: return mat_fn_inv(d, a, work());
            default: return mat_fn_vec(d, a, work());
            }
        });
        return;
    case 133: {
        const double k = num[sp--];
        unary(mat[msp], [k](const char* d, const char* a) { return mat_fn_sweep(d, a, k, work()); });
        return;
    }
    case 134: {  // get(): the slot holds the requested name
        char dest[34];
        newtemp(dest);
        check(mat_fn_get(dest, mat[msp] + 1, work()));
        copyslot(mat[msp], dest);
        return;
    }
    case 135:
        num[sp + 1] = num[sp];
        ++sp;
        return;
    case 136:
    case 137: {  // a row or column given by its name
        double first = 0, last = 0;
        const int rc = mat_stripeindex(mat[msp], operand, st.str[st.ssp], &first, op == 136 ? &last : nullptr);
        --st.ssp;
        consume(mat[msp]);
        --msp;
        check(rc);
        if (op == 136) {
            num[++sp] = last;
            num[++sp] = first;
        } else {
            num[++sp] = first;
        }
        return;
    }
    case 138: {  // submatrix: matrix, row from, row to, column from, column to
        char dest[34];
        newtemp(dest);
        check(mat_submat_expr(dest, mat[msp], num[sp], num[sp - 1], num[sp - 2], num[sp - 3], work()));
        consume(mat[msp]);
        sp -= 4;
        copyslot(mat[msp], dest);
        return;
    }
    default: return;
    }
}

}  // namespace

void mat_exprop(int op, int operand, expr_stacks& st)
{
    if (matrun.active) {
        run_op(op, operand, st);
        return;
    }
    // Outside a matrix evaluation only the element and subscript-pair
    // opcodes can run (matrix-valued operations compile only in matrix
    // context); anything that would fail leaves "." instead.
    try {
        run_op(op, operand, st);
    } catch (const mat_runerror&) {
        st.num[++st.sp] = MAT_MISSING;
    }
}

void expr_droptemps()
{
    for (int i = 1; i <= matrun.counter; ++i)
        mat_dropname(("1" + std::to_string(i)).c_str(), MAT_NS_USER);
    matrun.counter = 0;
}

int expr_evalmat(expr_code* rec, const char* name, char letter, double* value, bool* is_matrix)
{
    if (matrun.active)
        return err_msg(RC_SYNTAX);  // a matrix evaluation never starts another
    struct runguard {
        runguard()
        {
            matrun.active = true;
            matrun.counter = 0;
            matrun.scalarflag = false;
        }
        ~runguard()
        {
            matrun.active = false;
            matrun.work.release();
        }
    } guard;
    if (rec->tmpmat)
        if (int rc = matrun.work.alloc())
            return rc;
    char result[34] = {};
    try {
        expr_run(rec, 1, result);
    } catch (const mat_runerror& e) {
        expr_droptemps();
        return e.rc ? e.rc : RC_BREAK;
    }
    if (is_matrix)
        *is_matrix = rec->kind == 4;
    if (rec->kind != 4) {
        double v = expr_state.lastresult;
        if (!std::isfinite(v))
            v = MAT_MISSING;
        if (value)
            *value = v;
        expr_droptemps();
        return 0;
    }
    char target[34];
    mat_tagname(target, name, letter);
    int rc = istemp(result) ? mat_renametemp(target, result, true) : mat_copyname(target, result, true);
    if (rc == 0 && matrun.scalarflag)
        rc = mat_defaultnames(target);
    expr_droptemps();
    return rc;
}

int expr_scalartomat(const char* name, double value, char letter)
{
    char tag[34];
    mat_tagname(tag, name, letter);
    return mat_from_scalar(tag, value, false, true);
}

int expr_matassign(expr_code* rec, const char* name, char letter)
{
    double v = 0;
    bool ismat = false;
    if (int rc = expr_evalmat(rec, name, letter, &v, &ismat))
        return rc;
    if (ismat)
        return 0;
    if (interp_state.version < 800 && mat_ismiss(v))
        return err_msg(RC_MATMISSING);
    return expr_scalartomat(name, v, letter);
}

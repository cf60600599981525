// matrix input name = ( numbers ): a matrix literal typed row by row.
// Numbers are separated by blanks or by any punctuation other than "+",
// "-", "." and "_" (so signs, decimal points and missing-value codes stay
// inside numbers); "\" ends a row and ")" the matrix.
#include <cstring>
#include <string>

#include "matrix_cmd.h"
#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

bool separator(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t')
        return true;
    if (c == '+' || c == '-' || c == '.' || c == '_')
        return false;
    return (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60) || (u >= 0x7b && u <= 0x7e);
}

// Reads the literal after "(" into the work array; rows and cols out.
int parse_literal(const char*& p, double* work, int* rows_out, int* cols_out)
{
    const int m = settings.matsize;
    int rows = 0, cols = -1, n = 0;
    auto endrow = [&]() {
        if (cols >= 0 && n != cols)
            return err_msg(RC_CONFORMABILITY);
        cols = n;
        ++rows;
        n = 0;
        return 0;
    };
    for (;;) {
        const char c = *p;
        if (c == '\0')
            return err_msg(RC_SYNTAX);
        if (c == ')') {
            ++p;
            if (int rc = endrow())
                return rc;
            break;
        }
        if (c == '\\') {
            ++p;
            if (int rc = endrow())
                return rc;
            continue;
        }
        if (separator(c)) {
            ++p;
            continue;
        }
        const char* b = p;
        while (*p && !separator(*p) && *p != '\\' && *p != ')')
            ++p;
        const std::string t(b, static_cast<std::size_t>(p - b));
        double v = 0;
        if (t.size() > 80 || lex_atod(t.c_str(), &v, true) != 0)
            return err_msg(RC_SYNTAX);
        // Literals beyond matsize rows or matsize - 1 numbers in a row are
        // refused rather than cut short.
        if (rows >= m || n >= m - 1)
            return err_msg(908);
        work[static_cast<std::size_t>(rows) * m + n] = v;
        ++n;
        if (int rc = brk_pollnow())
            return rc;
    }
    if (rows == 0 || cols <= 0)
        return err_msg(RC_SYNTAX);
    *rows_out = rows;
    *cols_out = cols;
    return 0;
}

}  // namespace

int cmd_matrix_input(int)
{
    const std::string name = tok_next(tok_delims_std);
    if (int rc = mat_checkdefname(name))
        return rc;
    if (int rc = tok_expect('='))
        return rc;
    if (int rc = tok_expect('('))
        return rc;
    mat_work w;
    if (int rc = w.alloc())
        return rc;
    const char* p = tok_rest();
    int rows = 0, cols = 0;
    if (int rc = parse_literal(p, w.get(), &rows, &cols))
        return rc;
    if (*lex_skipblanks(p) != '\0')
        return err_msg(RC_SYNTAX);
    tok_begin(p);
    mat_drop(name.c_str());
    mat_state.curns = MAT_NS_USER;
    if (!mat_store(name.c_str(), MAT_FULL, w.get(), settings.matsize, 0, rows - 1, 0, cols - 1))
        return RC_NOMEM;
    if (int rc = mat_defstripes(name.c_str())) {
        mat_drop(name.c_str());
        return rc;
    }
    return 0;
}

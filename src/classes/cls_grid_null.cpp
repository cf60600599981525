// The built-in classes grid and null.  `grid` has one native member,
// _shift_at, which moves the tracked bounds min<name> and max<name> of a grid
// up by one when they lie at or above a position; `null` is an empty class
// whose native `new` does nothing, used as a plain container of members.
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/core/lex.h"
#include "zanto/expr/mathfn.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"

int cls_noop() { return 0; }

namespace {

int grid_shiftat(const char* ref, const char* name, double x)
{
    int type = 0;
    cls_h g = 0;
    if (!cls_resolvecurrent(ref, &type, &g) || type != CLS_INSTANCE || std::strlen(name) > 30)
        return 0;
    for (const char* prefix : {"min", "max"}) {
        const std::string member = std::string(prefix) + name;
        const cls_h m = cls_member(g, member.c_str());
        const double v = cls_getdbl(m);
        if (m && !math_ismissing(v) && v >= x)
            cls_setdbl(m, v + 1);
    }
    return 0;
}

// _shift_at <ref> <name> <#>
int grid_shiftat_cmd()
{
    const std::string ref = tok_next(tok_delims_blank);
    const std::string name = tok_next(tok_delims_blank);
    const std::string num = tok_next(tok_delims_blank);
    double x = 0;
    if (ref.empty() || ref.size() >= 504 || name.empty() || name.size() > 32 || num.empty() ||
        lex_atod(num.c_str(), &x, true) != 0)
        return err_msg(RC_SYNTAX);
    return grid_shiftat(ref.c_str(), name.c_str(), x);
}

}  // namespace

cls_native cls_grid_method(const char* name)
{
    return std::strcmp(name, "_shift_at") == 0 ? grid_shiftat_cmd : nullptr;
}

cls_native cls_null_method(const char* name) { return std::strcmp(name, "new") == 0 ? cls_noop : nullptr; }

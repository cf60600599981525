// Messages of the expression library and its access to the dataset.
#include <cstring>

#include "expr_internal.h"
#include "zanto/data/dataset.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

// Hands error codes and notes to the output layer, and gives the expression code its view of the
// dataset: sizes, names, types and cells. Variables are numbered from 1 while the tables start at
// 0, hence var - 1. Name lookup covers committed variables only.
int expr_errstd(int rc) { return err_msg(rc); }

void expr_notetext(std::string_view text)
{
    out_classguard g;
    out_textin(OUT_TEXT, text);
    out_nl();
}

int expr_ds_committed()
{
    int n = ds_obsarea.nvar_committed;
    return n < ds_obsarea.nvar ? n : ds_obsarea.nvar;
}

int64_t expr_ds_nobs() { return ds_obsarea.nobs; }

const char* expr_ds_name(int var) { return ds_vartab.varlist[var - 1]; }

int expr_ds_lookup(const char* name)
{
    const int n = expr_ds_committed();
    if (!name[0] || std::strlen(name) > 32)
        return 0;
    for (int v = 1; v <= n; v++)
        if (std::strcmp(ds_vartab.varlist[v - 1], name) == 0)
            return v;
    // Exact names were tried first, so a full name wins even when it also begins a longer one.
    if (!settings.varabbrev)
        return 0;
    size_t len = std::strlen(name);
    int found = 0;
    for (int v = 1; v <= n; v++) {
        if (std::strncmp(ds_vartab.varlist[v - 1], name, len) == 0) {
            // A second match makes the abbreviation ambiguous; the negated error code tells that
            // apart from 0, not found.
            if (found)
                return -err_name(4, name);
            found = v;
        }
    }
    return found;
}

bool expr_ds_isstr(int var) { return ds_isstrtype(ds_vartab.typ[var - 1]); }

double expr_ds_getnum(int var, int64_t obs) { return ds_getnum(var, static_cast<int>(obs)); }

void expr_ds_getstr(int var, int64_t obs, char* buf)
{
    int t = ds_vartab.typ[var - 1];
    if (!ds_isstrtype(t)) {
        buf[0] = '\0';
        return;
    }
    // The type code of a string is its width; a full-width cell may lack a NUL, so one is added.
    size_t w = static_cast<size_t>(t < EXPR_STRMAX ? t : EXPR_STRMAX);
    const unsigned char* p = ds_celladdr(var, static_cast<int>(obs));
    std::memcpy(buf, p, w);
    buf[w] = '\0';
}

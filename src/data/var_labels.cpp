// The store of variable labels: one named object (NOBJ_VARLABEL) per
// labelled variable, under the variable's name (zanto/data/varlabels.h).
#include <cstring>

#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/data/varlabels.h"

// Stores and fetches variable labels as named objects found by variable name. The getters turn a
// number into its name and copy out the text, or an empty string when none exists.
const char* var_labelobj(const char* name) { return static_cast<const char*>(nobj_find(name, NOBJ_VARLABEL, nullptr)); }

char* var_getlabel(int v, char* buf)
{
    const char* t = var_labelobj(var_name(v));
    std::strcpy(buf, t ? t : "");
    return buf;
}

char* var_getlabeln(int v, char* buf, std::size_t size)
{
    if (size == 0)
        return buf;
    const char* t = var_labelobj(var_name(v));
    lex_copyn(buf, t ? t : "", size);
    return buf;
}

void var_setlabel(int v, const char* text)
{
    const char* name = var_name(v);
    // Clearing first lets a null or empty text act as removal and leaves no older object beside
    // the new one.
    while (void* p = nobj_find(name, NOBJ_VARLABEL, nullptr))
        nobj_free(p);
    if (text == nullptr || text[0] == 0)
        return;
    // The stored size includes the terminating zero, so readers can use the object as a C string.
    const std::size_t n = std::strlen(text) + 1;
    if (!nobj_put(name, NOBJ_VARLABEL, int(n), text, n))
        nobj_nomem(NOBJ_VARLABEL, name);
}

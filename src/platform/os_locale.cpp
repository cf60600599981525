// The encoding of the user's terminal: asked of a locale object made from
// the environment, so that the process's own locale (the "C" locale its
// number formatting and character classes rely on) stays untouched.
#include "zanto/platform/plat_locale.h"

#include <cstring>
#include <langinfo.h>
#include <locale.h>

bool plat_localeutf8()
{
    const locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
        return false;
    const char* codeset = ::nl_langinfo_l(CODESET, loc);
    const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    ::freelocale(loc);
    return utf8;
}

// The characteristic reference owner[name] read from the command line, the
// listing layout of one characteristic, and the `char` function of macro
// expansion.
#include <cstring>
#include <string>

#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "data_private.h"

// Reads owner[name] from the command line and lays out characteristics for the listing and for
// macros. ds_charparseref empties both buffers first, so a part the caller allowed to be left out
// comes back as an empty string; ds_charmacro relies on this to return either one text or the list
// of names. A variable is stored under its full name, whatever was typed. When no bracket follows
// the owner, the token is put back for the caller.
int ds_charparseref(char* owner, char* name, bool owner_optional, bool name_optional)
{
    owner[0] = 0;
    name[0] = 0;
    const char* w = tok_next(tok_delims_notilde);
    if (w[0] == 0)
        return owner_optional ? 0 : err_msg(RC_SYNTAX);
    if (!std::strcmp(w, "_dta")) {
        std::strcpy(owner, "_dta");
    } else {
        const std::string word = w;
        const int v = prs_varname_find(word.c_str());
        if (v < 0)
            return -v;
        std::strcpy(owner, var_name(v));
    }
    if (std::strcmp(tok_next(tok_delims_std), "[") != 0) {
        tok_unget();
        return name_optional ? 0 : err_msg(RC_SYNTAX);
    }
    const char* t = tok_next(tok_delims_std);
    if (!std::strcmp(t, "]"))
        return name_optional ? 0 : err_msg(RC_SYNTAX);
    if (std::strlen(t) > 32)
        return err_name(1, t);
    if (int rc = lex_chkname(t, true))
        return rc;
    std::strcpy(name, t);
    if (std::strcmp(tok_next(tok_delims_std), "]") != 0)
        return err_msg(RC_SYNTAX);
    return 0;
}

int ds_charlist(const char* text, const char* name, const char* owner)
{
    out_classguard guard(OUT_TEXT);
    const std::string shown = prs_varname_abbrev(owner, 12);
    if (int rc = out_qtx("{p 0 28}"))
        return rc;
    if (int rc = out_text(shown + "[" + name + "]:"))
        return rc;
    const int w = int(shown.size() + std::strlen(name) + 3);
    // The text starts after 28 columns: price[note1]: takes 5 + 5 + 3 = 13, so 15 spaces follow. A
    // label of 28 or more gets a line break instead.
    if (w <= 27) {
        if (int rc = out_qtx("{space " + std::to_string(28 - w) + "}"))
            return rc;
    } else if (int rc = out_qtx("{break}")) {
        return rc;
    }
    if (int rc = out_textin(OUT_RESULT, text))
        return rc;
    if (int rc = out_nl())
        return rc;
    return out_qtx("{p_end}");
}

int ds_charmacro(char* buffer)
{
    // No size is passed in, so the caller's buffer must hold this many bytes.
    const std::size_t size = ds_vartab.macrolen > 0 ? std::size_t(ds_vartab.macrolen) : std::size_t(67784);
    buffer[0] = 0;
    char owner[33], name[33];
    if (int rc = ds_charparseref(owner, name, false, true))
        return rc;
    if (name[0]) {
        ds_chargetn(owner, name, buffer, size);
        return 0;
    }
    std::string out;
    char cname[DS_CHARNAMELEN];
    for (void* p = ds_charnext(nullptr, owner, nullptr, cname, nullptr); p != nullptr;
         p = ds_charnext(p, owner, nullptr, cname, nullptr)) {
        // Counts the separating blank, except before the first name. The list ends at the first
        // name that would leave no room for the closing zero, so no name is cut in two.
        const std::size_t add = (out.empty() ? 0 : 1) + std::strlen(cname);
        if (out.size() + add >= size)
            break;
        if (!out.empty())
            out += ' ';
        out += cname;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return 0;
}

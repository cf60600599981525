// format, order and move: how variables are shown (display format) and in
// which order they stand in the dataset.
#include <cstring>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

// Sets display formats and changes the order of variables. The format command splits the raw line
// itself, since the format may stand before or after the varlist, then sends only the varlist text
// through the standard parser and checks everything before it writes. The two ordering commands
// parse normally and leave the rearranging to the dataset layer, reporting 901 when it fails.
constexpr prs_spec parse_varlist_text_syntax{.if_clause = prs_notallowed, .in_range = prs_notallowed};
constexpr prs_spec order_syntax{.varlist = prs_required, .if_clause = prs_notallowed, .in_range = prs_notallowed};
constexpr prs_spec move_syntax{.varlist = prs_required, .if_clause = prs_notallowed, .in_range = prs_notallowed};

namespace {

// Parses a varlist from text with the standard parser (varlist only).
int parse_varlist_text(const std::string& text)
{
    // Points the tokenizer at this text instead of the command line; the result lands in prs_cmd,
    // replacing what was parsed before.
    tok_begin(text.c_str());
    return prs_standard(parse_varlist_text_syntax);
}

}  // namespace

// format varlist %fmt  |  format %fmt varlist
int cmd_format(int)
{
    const char* restp = tok_rest();
    const std::string rest = restp ? restp : "";
    std::string fmt, vartext;
    std::size_t p = rest.find_first_not_of(' ');
    if (p != std::string::npos && rest[p] == '%') {
        std::size_t e = rest.find(' ', p);
        if (e == std::string::npos)
            e = rest.size();
        fmt = rest.substr(p, e - p);
        // Checked before the varlist is parsed, so in this order a bad format is reported ahead of
        // an unknown variable.
        if (nfmt_parse(fmt.c_str(), NFMT_ANY, nullptr) != 0)
            return err_msg(RC_BADFORMAT);
        vartext = rest.substr(e);
    } else {
        // The varlist first: it ends at the first word that begins with "%".
        std::size_t q = 0;
        std::size_t pct = std::string::npos;
        // Only a "%" at the start of a word counts. For "price mpg %9.2f" the scan stops at the
        // third word, leaving "price mpg " as the varlist.
        while (q < rest.size()) {
            while (q < rest.size() && rest[q] == ' ')
                ++q;
            if (q < rest.size() && rest[q] == '%') {
                pct = q;
                break;
            }
            while (q < rest.size() && rest[q] != ' ')
                ++q;
        }
        if (pct == std::string::npos) {
            // The varlist is parsed even though the command must fail, so that an error in it is
            // reported before the lacking format.
            if (int rc = parse_varlist_text(rest))
                return rc;
            if (prs_cmd.vl_count == 0)
                return err_msg(RC_NOTFOUND);
            return out_errline("%fmt required\n", RC_REQUIRED);
        }
        vartext = rest.substr(0, pct);
        std::size_t e = rest.find(' ', pct);
        if (e == std::string::npos)
            e = rest.size();
        fmt = rest.substr(pct, e - pct);
        // In this order the format has to be the last word; anything but blanks after it is a
        // syntax error.
        if (rest.find_first_not_of(' ', e) != std::string::npos)
            return err_msg(RC_SYNTAX);
    }
    if (int rc = parse_varlist_text(vartext))
        return rc;
    if (prs_cmd.vl_count == 0)
        return err_msg(RC_NOTFOUND);
    // At most 11 characters are accepted, which leaves room for the terminator in a 12-byte slot.
    // A format given after the varlist is first checked here.
    if (nfmt_parse(fmt.c_str(), NFMT_ANY, nullptr) != 0 || fmt.size() >= 12)
        return err_msg(RC_BADFORMAT);
    const bool firststr = ds_isstrtype(var_type(prs_vl_var(0)));
    // Every variable is compared with the first before any slot is written, so a mixed list leaves
    // all formats unchanged.
    for (int i = 1; i < prs_cmd.vl_count; ++i)
        if (ds_isstrtype(var_type(prs_vl_var(i))) != firststr)
            return out_errline("varlist must contain all numeric or all string variables\n", RC_TYPEMISMATCH);
    if (firststr && nfmt_parse(fmt.c_str(), NFMT_STRING, nullptr) != 0)
        return out_errline("string %fmt required for string variables\n", RC_BADFORMAT);
    if (!firststr && nfmt_parse(fmt.c_str(), NFMT_NUMERIC, nullptr) != 0)
        return out_errline("numeric %fmt required for numeric variables\n", RC_BADFORMAT);
    for (int i = 0; i < prs_cmd.vl_count; ++i) {
        char* slot = ds_vartab.fmt[prs_vl_var(i) - 1];
        // Clearing the slot first removes the rest of a longer old format and supplies the
        // terminator that the copy does not bring.
        std::memset(slot, 0, NFMT_BUFLEN);
        std::memcpy(slot, fmt.data(), fmt.size());
    }
    return 0;
}

// order varlist
int cmd_order(int)
{
    if (int rc = prs_standard(order_syntax))
        return rc;
    if (var_ordertofront())
        return err_msg(901);
    return 0;
}

// move var1 var2
int cmd_move(int)
{
    if (int rc = prs_standard(move_syntax))
        return rc;
    if (prs_cmd.vl_count < 2)
        return err_msg(RC_TOOFEWVARS);
    if (prs_cmd.vl_count > 2)
        return err_msg(RC_TOOMANYVARS);
    if (var_move(prs_vl_var(0), prs_vl_var(1), true))
        return err_msg(901);
    return 0;
}

// The `char` command: define, list (dir) and rename characteristics.
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

// Runs the char command by looking two tokens ahead, going back, and choosing a handler: a bracket
// as second token means a definition without its keyword, otherwise the first word decides.
// Defining and listing take their reference from ds_charparseref and work on texts, while renaming
// passes whole stored objects from one variable to another. The handler's return code becomes that
// of the command.
constexpr prs_spec char_rename_syntax{
    .varlist = prs_required, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

// Must equal the kind the store files characteristics under, or the rename finds no objects to
// move.
constexpr int CHAR_KIND = 17;  // named-object kind of characteristics

std::string trim(std::string s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    const std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

int char_define()
{
    char owner[40] = {}, name[40] = {};
    if (int rc = ds_charparseref(owner, name, false, false))
        return rc;
    const char* r = tok_rest();
    // Blanks are trimmed before the quotes come off, so blanks inside quotes stay part of the
    // text.
    std::string text = trim(r ? r : "");
    if (!text.empty() && text[0] == '"') {
        // A lone quote is both first and last character, hence the test for two.
        if (text.size() < 2 || text.back() != '"')
            return err_msg(RC_SYNTAX);
        text = text.substr(1, text.size() - 2);
    } else if (text.size() >= 2 && text[0] == '`' && text[1] == '"') {
        // The delimiters take two characters at each end; with fewer than four in all, the same
        // quote would serve for both.
        if (text.size() < 4 || text[text.size() - 2] != '"' || text.back() != '\'')
            return err_msg(RC_SYNTAX);
        text = text.substr(2, text.size() - 4);
    }
    if (text.size() > std::size_t(DS_CHARMAXLEN))
        text.resize(std::size_t(DS_CHARMAXLEN));
    // An empty text, typed as nothing or as a pair of quotes, deletes the characteristic.
    return ds_charset(owner, name, text.c_str());
}

// Lists the characteristics of one owner, most recently stored first.
int list_owner(const char* owner)
{
    // ds_charnext copies without a limit, so this holds the longest text and its zero.
    std::vector<char> text(std::size_t(DS_CHARMAXLEN) + 2);
    char ownerbuf[40] = {}, name[40] = {};
    void* p = nullptr;
    while ((p = ds_charnext(p, owner, ownerbuf, name, text.data())) != nullptr) {
        if (int rc = ds_charlist(text.data(), name, owner))
            return rc;
    }
    return break_rc;
}

int char_list()
{
    char owner[40] = {}, name[40] = {};
    if (int rc = ds_charparseref(owner, name, true, true))
        return rc;
    if (tok_next(tok_delims_std)[0])
        return err_msg(RC_SYNTAX);
    if (!owner[0]) {
        if (int rc = list_owner("_dta"))
            return rc;
        for (int v = 1; v <= ds_nvar(); ++v) {
            const std::string n = var_name(v);
            if (int rc = list_owner(n.c_str()))
                return rc;
        }
        return 0;
    }
    if (!name[0])
        return list_owner(owner);
    // A characteristic that does not exist is listed with an empty text and is no error.
    const char* t = ds_chartext(owner, name);
    const std::string text = t ? t : "";
    return ds_charlist(text.c_str(), name, owner);
}

int char_rename()
{
    if (int rc = prs_standard(char_rename_syntax))
        return rc;
    const bool replace = prs_opt_onoff("replace", 7, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (prs_cmd.vl_count < 2)
        return err_msg(RC_TOOFEWVARS);
    if (prs_cmd.vl_count > 2)
        return err_msg(RC_TOOMANYVARS);
    const std::string from = var_name(prs_vl_var(0)), to = var_name(prs_vl_var(1));
    if (from == to)
        return 0;
    // The names of the first variable's characteristics.
    std::vector<std::string> names;
    char ownerbuf[40] = {}, name[40] = {};
    void* p = nullptr;
    while ((p = ds_charnext(p, from.c_str(), ownerbuf, name, nullptr)) != nullptr)
        names.push_back(name);
    // All names are checked before anything changes, so a refusal leaves both variables as they
    // were.
    for (const std::string& n : names) {
        if (!ds_chartext(to.c_str(), n.c_str()))
            continue;
        if (!replace) {
            out_textin(OUT_ERROR, "characteristic " + to + "[" + n + "] already exists");
            out_nl();
            return RC_ALREADYDEFINED;
        }
    }
    if (replace)
        for (const std::string& n : names)
            ds_charset(to.c_str(), n.c_str(), nullptr);
    // Move every characteristic object of the first variable to the second,
    // keeping their order (oldest moved first so the newest stays in front).
    std::vector<void*> objs;
    int len = 0;
    // The objects are gathered before the first rename, because a renamed object no longer belongs
    // to the owner this walk follows.
    for (void* q = nobj_find(from.c_str(), CHAR_KIND, &len); q; q = nobj_findnext(q, CHAR_KIND))
        objs.push_back(q);
    for (auto it = objs.rbegin(); it != objs.rend(); ++it)
        nobj_rename(*it, to.c_str());
    return 0;
}

}  // namespace

// char define owner[name] text | char owner[name] text | char list/dir [owner[name]] | char rename v1 v2
int cmd_char(int)
{
    tok_pos start;
    tok_getpos(start);
    const std::string first = tok_next(tok_delims_notilde);
    const std::string second = tok_next(tok_delims_std);
    // Both tokens were only looked at, and the handlers read from the start again. Testing the
    // bracket first lets a variable called list be an owner: list[x] is a definition.
    tok_setpos(start);
    if (second == "[")
        return char_define();
    const std::string w = tok_next(tok_delims_std);
    if (prs_isabbrev(w.c_str(), "define", 2))
        return char_define();
    if (prs_isabbrev(w.c_str(), "dir", 2) || prs_isabbrev(w.c_str(), "list", 1))
        return char_list();
    if (prs_isabbrev(w.c_str(), "rename", 3))
        return char_rename();
    return err_msg(RC_SYNTAX);
}

// Label languages: several sets of variable labels, value-label attachments
// and dataset labels, one of them live, the others kept as characteristics.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"
#include "data_private.h"

namespace {

// Keeps several sets of labels for one dataset by copying them between the live tables and
// characteristics. The dataset's own characteristics hold the current language in _lang_c, the
// list of languages in _lang_list and each dataset label in _lang_v_ plus the language. On a
// variable, the same _lang_v_ name holds its label and _lang_l_ its value-label name. Saving,
// loading, listing and setting the current language are separate steps, so a caller that switches
// must save the live set before loading another.
const char DTA[] = "_dta";

}  // namespace

bool lang_validname(const std::string& s)
{
    return !s.empty() && s.size() <= std::size_t(LANG_NAMEMAX) && lex_chkname(s.c_str(), false) == 0;
}

// A missing characteristic and an empty one both read as "", so callers need not tell them apart.
std::string lang_chartext(const char* owner, const std::string& name)
{
    const char* t = ds_chartext(owner, name.c_str());
    return t ? t : "";
}

// Repairs "_lang_c" / "_lang_list" as the rules require; the current name.
std::string lang_repaired()
{
    const char* c = ds_chartext(DTA, "_lang_c");
    const char* l = ds_chartext(DTA, "_lang_list");
    // The two characteristics are only meaningful together, so if one is missing both are reset.
    if (!c || !l) {
        ds_charset(DTA, "_lang_c", "default");
        ds_charset(DTA, "_lang_list", "default");
        return "default";
    }
    // Blanks around the stored name are ignored in the result but left in the characteristic. The
    // name is not checked against the list.
    std::string cur = c;
    std::size_t b = cur.find_first_not_of(' ');
    cur = b == std::string::npos ? "" : cur.substr(b);
    while (!cur.empty() && cur.back() == ' ')
        cur.pop_back();
    if (!lang_validname(cur)) {
        ds_charset(DTA, "_lang_c", "default");
        ds_charset(DTA, "_lang_list", "default");
        return "default";
    }
    return cur;
}

// The stored list (at most 100 valid words), in stored order.
std::vector<std::string> lang_storedlist()
{
    // Called for its effect: it makes sure a list exists before it is read. Merely listing or
    // looking up languages can therefore write characteristics.
    lang_repaired();
    std::vector<std::string> out;
    const std::string l = lang_chartext(DTA, "_lang_list");
    std::size_t p = 0;
    int words = 0;
    while (p < l.size() && words < LANG_MAX) {
        while (p < l.size() && l[p] == ' ')
            ++p;
        if (p >= l.size())
            break;
        std::size_t e = l.find(' ', p);
        if (e == std::string::npos)
            e = l.size();
        std::string w = l.substr(p, e - p);
        // Invalid words count towards the limit although they are left out of the result, so fewer
        // than LANG_MAX names may come back even from a longer list.
        ++words;
        if (lang_validname(w))
            out.push_back(w);
        p = e;
    }
    return out;
}

std::vector<std::string> lang_sortedlist()
{
    std::vector<std::string> v = lang_storedlist();
    // The order is by character code, so "B" comes before "a".
    std::sort(v.begin(), v.end());
    return v;
}

// Writes the names as given, without checking or sorting them. An empty list becomes "default",
// and the current language is not touched.
void lang_writelist(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& w : v) {
        if (!s.empty())
            s += ' ';
        s += w;
    }
    ds_charset(DTA, "_lang_list", s.empty() ? "default" : s.c_str());
}

// The name is not checked here; an invalid one makes the next lang_repaired reset both the current
// language and the list.
void lang_setcurrent(const std::string& name) { ds_charset(DTA, "_lang_c", name.c_str()); }

// Only the live labels are emptied, the stored copies stay. Variables are numbered from 1 and the
// table from 0, hence v - 1.
void lang_clearlive()
{
    for (int v = 1; v <= ds_nvar(); ++v) {
        var_setlabel(v, nullptr);
        ds_vartab.lbl[v - 1][0] = 0;
    }
    ds_obsarea.datalabel[0] = 0;
}

// buf needs room for LANG_NAMEMAX characters and the ending zero.
char* lang_current(char* buf)
{
    lex_copyn(buf, lang_repaired().c_str(), LANG_NAMEMAX + 1);
    return buf;
}

// The caller provides the slots; LANG_MAX of them are enough, since the stored list yields no
// more.
int lang_list(char (*slots)[25])
{
    const std::vector<std::string> v = lang_sortedlist();
    for (std::size_t i = 0; i < v.size(); ++i)
        lex_copyn(slots[i], v[i].c_str(), LANG_NAMEMAX + 1);
    return int(v.size());
}

bool lang_exists(const char* name)
{
    for (const std::string& w : lang_storedlist())
        if (w == name)
            return true;
    return false;
}

// Variables without a label are written too, as empty text, so that an older copy does not bring
// back a label since removed.
void lang_save(const char* lang)
{
    const std::string vname = std::string("_lang_v_") + lang, lname = std::string("_lang_l_") + lang;
    for (int v = 1; v <= ds_nvar(); ++v) {
        const char* lab = var_labelobj(var_name(v));
        ds_charset(var_name(v), vname.c_str(), lab ? lab : "");
        ds_charset(var_name(v), lname.c_str(), ds_vartab.lbl[v - 1]);
    }
    ds_charset(DTA, vname.c_str(), ds_obsarea.datalabel);
}

// Replaces the live labels without saving them. Where the language has no copy, the live label is
// emptied.
void lang_load(const char* lang)
{
    const std::string vname = std::string("_lang_v_") + lang, lname = std::string("_lang_l_") + lang;
    for (int v = 1; v <= ds_nvar(); ++v) {
        const std::string lab = lang_chartext(var_name(v), vname);
        var_setlabel(v, lab.c_str());
        const std::string l = lang_chartext(var_name(v), lname);
        // A stored name longer than 32 characters is dropped rather than cut, since a shortened
        // name could refer to a different value label.
        if (!l.empty() && l.size() <= 32)
            lex_copyn(ds_vartab.lbl[v - 1], l.c_str(), sizeof ds_vartab.lbl[0]);
        else
            ds_vartab.lbl[v - 1][0] = 0;
    }
    const std::string d = lang_chartext(DTA, vname);
    if (!d.empty() && d.size() <= 80)
        lex_copyn(ds_obsarea.datalabel, d.c_str(), sizeof ds_obsarea.datalabel);
    else
        ds_obsarea.datalabel[0] = 0;
}

// Removes the language's texts only; its name stays in the list until lang_writelist stores one
// without it.
void lang_dropcopies(const char* lang)
{
    const std::string vname = std::string("_lang_v_") + lang, lname = std::string("_lang_l_") + lang;
    for (int v = 1; v <= ds_nvar(); ++v) {
        ds_charset(var_name(v), vname.c_str(), "");
        ds_charset(var_name(v), lname.c_str(), "");
    }
    ds_charset(DTA, vname.c_str(), "");
}

// Checks the live attachments first, then those kept for the listed languages. The current
// language's stored copy counts as well, even if the live attachment has changed since. An empty
// lblname would match a variable with no attachment.
bool lang_labelinuse(const char* lblname)
{
    for (int v = 1; v <= ds_nvar(); ++v)
        if (std::strcmp(ds_vartab.lbl[v - 1], lblname) == 0)
            return true;
    const std::vector<std::string> langs = lang_storedlist();
    // With a single language the live attachments are the whole answer.
    if (langs.size() < 2)
        return false;
    for (const std::string& lang : langs) {
        const std::string lname = "_lang_l_" + lang;
        for (int v = 1; v <= ds_nvar(); ++v) {
            std::string l = lang_chartext(var_name(v), lname);
            const std::size_t b = l.find_first_not_of(' ');
            if (b == std::string::npos)
                continue;
            // Only the first word of the stored text is compared: " yesno x" counts as "yesno".
            l = l.substr(b, l.find(' ', b) == std::string::npos ? std::string::npos : l.find(' ', b) - b);
            if (l.size() <= 32 && l == lblname)
                return true;
        }
    }
    return false;
}

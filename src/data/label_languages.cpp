// Label languages: several sets of variable labels, value-label attachments
// and dataset labels, one of them live, the others kept as characteristics.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/chars.h"
#include "zanto/dataset.h"
#include "zanto/lex.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"
#include "zanto/results.h"
#include "zanto/varlabels.h"

namespace {

const char DTA[] = "_dta";

bool valid_langname(const std::string& s)
{
    return !s.empty() && s.size() <= std::size_t(LANG_NAMEMAX) && lex_chkname(s.c_str(), false) == 0;
}

std::string chartext(const char* owner, const std::string& name)
{
    const char* t = ds_chartext(owner, name.c_str());
    return t ? t : "";
}

// Repairs "_lang_c" / "_lang_list" as the rules require; the current name.
std::string repaired_current()
{
    const char* c = ds_chartext(DTA, "_lang_c");
    const char* l = ds_chartext(DTA, "_lang_list");
    if (!c || !l) {
        ds_charset(DTA, "_lang_c", "default");
        ds_charset(DTA, "_lang_list", "default");
        return "default";
    }
    std::string cur = c;
    std::size_t b = cur.find_first_not_of(' ');
    cur = b == std::string::npos ? "" : cur.substr(b);
    while (!cur.empty() && cur.back() == ' ') cur.pop_back();
    if (!valid_langname(cur)) {
        ds_charset(DTA, "_lang_c", "default");
        ds_charset(DTA, "_lang_list", "default");
        return "default";
    }
    return cur;
}

// The stored list (at most 100 valid words), in stored order.
std::vector<std::string> stored_list()
{
    repaired_current();
    std::vector<std::string> out;
    const std::string l = chartext(DTA, "_lang_list");
    std::size_t p = 0;
    int words = 0;
    while (p < l.size() && words < LANG_MAX) {
        while (p < l.size() && l[p] == ' ') ++p;
        if (p >= l.size()) break;
        std::size_t e = l.find(' ', p);
        if (e == std::string::npos) e = l.size();
        std::string w = l.substr(p, e - p);
        ++words;
        if (valid_langname(w)) out.push_back(w);
        p = e;
    }
    return out;
}

std::vector<std::string> sorted_list()
{
    std::vector<std::string> v = stored_list();
    std::sort(v.begin(), v.end());
    return v;
}

void write_list(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& w : v) {
        if (!s.empty()) s += ' ';
        s += w;
    }
    ds_charset(DTA, "_lang_list", s.empty() ? "default" : s.c_str());
}

void set_current(const std::string& name) { ds_charset(DTA, "_lang_c", name.c_str()); }

void err_line(const std::string& text)
{
    out_classguard keep;
    out_class = OUT_ERROR;
    out_text(text);
    out_nl();
}

int now_current(const std::string& name)
{
    out_classguard keep;
    out_class = OUT_TEXT;
    out_text("(language ");
    out_class = OUT_RESULT;
    out_text(name);
    out_class = OUT_TEXT;
    out_text(" now current language)");
    return out_nl();
}

void clear_live()
{
    for (int v = 1; v <= ds_nvar(); ++v) {
        var_setlabel(v, nullptr);
        ds_vartab.lbl[v - 1][0] = 0;
    }
    ds_obsarea.datalabel[0] = 0;
}

int listing()
{
    res_rclass_begin();
    const std::vector<std::string> langs = sorted_list();
    const std::string cur = repaired_current();
    out_classguard keep;
    out_class = OUT_TEXT;
    out_flush();
    out_qtx("{title:Language for variable and value labels}\n");
    if (langs.size() <= 1) {
        out_qtx("{p 4 4}\n");
        out_qtx("In this dataset, value and variable labels\n");
        out_qtx("have been defined in only one\n");
        out_qtx("language:  ");
        out_class = OUT_RESULT;
        out_text(langs.empty() ? cur : langs[0]);
        out_nl();
        out_class = OUT_TEXT;
        out_qtx("{p_end}\n");
    } else {
        out_text("    Available languages:");
        out_nl();
        for (const std::string& l : langs) {
            out_class = OUT_RESULT;
            out_spaces(12);
            out_text(l);
            if (int rc = out_nl()) return rc;
        }
        out_nl();
        out_class = OUT_TEXT;
        out_qtx("{col 5}Currently set is:{col 37}");
        out_class = OUT_RESULT;
        out_text(". label language " + cur);
        out_nl();
        out_nl();
        out_class = OUT_TEXT;
        out_qtx("{col 5}To select different language:{col 37}");
        out_class = OUT_RESULT;
        out_qtx(". label language <{it:name}>\n");
    }
    out_nl();
    out_class = OUT_TEXT;
    out_qtx("{col 5}To create new language:{col 37}");
    out_class = OUT_RESULT;
    out_qtx(". label language <{it:name}>, new\n");
    out_class = OUT_TEXT;
    out_qtx("{col 5}To rename current language:{col 37}");
    out_class = OUT_RESULT;
    out_qtx(". label language <{it:name}>, rename\n");
    res_r_scalar("k", double(langs.size()));
    res_r_macro("language", cur.c_str());
    std::string all;
    for (const std::string& l : langs) {
        if (!all.empty()) all += ' ';
        all += l;
    }
    res_r_macro("languages", all.c_str());
    return 0;
}

}  // namespace

char* lang_current(char* buf)
{
    lex_copyn(buf, repaired_current().c_str(), LANG_NAMEMAX + 1);
    return buf;
}

int lang_list(char (*slots)[25])
{
    const std::vector<std::string> v = sorted_list();
    for (std::size_t i = 0; i < v.size(); ++i) lex_copyn(slots[i], v[i].c_str(), LANG_NAMEMAX + 1);
    return int(v.size());
}

bool lang_exists(const char* name)
{
    for (const std::string& w : stored_list())
        if (w == name) return true;
    return false;
}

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

void lang_load(const char* lang)
{
    const std::string vname = std::string("_lang_v_") + lang, lname = std::string("_lang_l_") + lang;
    for (int v = 1; v <= ds_nvar(); ++v) {
        const std::string lab = chartext(var_name(v), vname);
        var_setlabel(v, lab.c_str());
        const std::string l = chartext(var_name(v), lname);
        if (!l.empty() && l.size() <= 32) lex_copyn(ds_vartab.lbl[v - 1], l.c_str(), sizeof ds_vartab.lbl[0]);
        else ds_vartab.lbl[v - 1][0] = 0;
    }
    const std::string d = chartext(DTA, vname);
    if (!d.empty() && d.size() <= 80) lex_copyn(ds_obsarea.datalabel, d.c_str(), sizeof ds_obsarea.datalabel);
    else ds_obsarea.datalabel[0] = 0;
}

void lang_dropcopies(const char* lang)
{
    const std::string vname = std::string("_lang_v_") + lang, lname = std::string("_lang_l_") + lang;
    for (int v = 1; v <= ds_nvar(); ++v) {
        ds_charset(var_name(v), vname.c_str(), "");
        ds_charset(var_name(v), lname.c_str(), "");
    }
    ds_charset(DTA, vname.c_str(), "");
}

bool lang_labelinuse(const char* lblname)
{
    for (int v = 1; v <= ds_nvar(); ++v)
        if (std::strcmp(ds_vartab.lbl[v - 1], lblname) == 0) return true;
    const std::vector<std::string> langs = stored_list();
    if (langs.size() < 2) return false;
    for (const std::string& lang : langs) {
        const std::string lname = "_lang_l_" + lang;
        for (int v = 1; v <= ds_nvar(); ++v) {
            std::string l = chartext(var_name(v), lname);
            const std::size_t b = l.find_first_not_of(' ');
            if (b == std::string::npos) continue;
            l = l.substr(b, l.find(' ', b) == std::string::npos ? std::string::npos : l.find(' ', b) - b);
            if (l.size() <= 32 && l == lblname) return true;
        }
    }
    return false;
}

int lang_command()
{
    const char* t = tok_next(tok_delims_std);
    if (t[0] == 0) return listing();
    const std::string name = t;
    if (!valid_langname(name)) return err_name(1, name.c_str());
    prs_cmd.spec_varlist = prs_notallowed;
    prs_cmd.spec_if = prs_notallowed;
    prs_cmd.spec_in = prs_notallowed;
    prs_cmd.spec_options = prs_optional;
    if (int rc = prs_standard()) return rc;
    const bool rename = prs_opt_find(false, 3, "rename") != 0;
    const bool isnew = prs_opt_find(false, 3, "new") != 0;
    const bool copy = prs_opt_find(false, 4, "copy") != 0;
    const bool del = prs_opt_find(false, 6, "delete") != 0;
    if (int rc = prs_opt_check()) return rc;
    if (int(rename) + int(isnew) + int(del) > 1) {
        err_line("options -delete-, -new-, and -rename- may be not be combined");
        return RC_SYNTAX;
    }
    if (copy && !isnew) {
        err_line("option -copy- may only be specified with option -new-");
        return RC_SYNTAX;
    }
    const std::string cur = repaired_current();
    std::vector<std::string> stored = stored_list();
    const bool exists = std::find(stored.begin(), stored.end(), name) != stored.end();
    if (isnew) {
        if (exists) { err_line("language " + name + " already exists"); return RC_ALREADYDEFINED; }
        if (stored.size() >= std::size_t(LANG_MAX)) {
            err_line("cannot create new language; too many languages");
            return RC_LIMIT;
        }
        stored.push_back(name);
        std::sort(stored.begin(), stored.end());
        write_list(stored);
        lang_save(cur.c_str());
        lang_dropcopies(name.c_str());
        set_current(name);
        if (!copy) clear_live();
        return now_current(name);
    }
    if (rename) {
        if (exists) { err_line("language " + name + " already exists"); return RC_ALREADYDEFINED; }
        for (std::string& w : stored)
            if (w == cur) w = name;
        write_list(stored);
        set_current(name);
        lang_dropcopies(name.c_str());
        out_classguard keep;
        out_class = OUT_TEXT;
        out_text("(language ");
        out_class = OUT_RESULT;
        out_text(cur);
        out_class = OUT_TEXT;
        out_text(" renamed ");
        out_class = OUT_RESULT;
        out_text(name);
        out_class = OUT_TEXT;
        out_text(")");
        return out_nl();
    }
    if (del) {
        if (!exists) { err_line("language " + name + " not defined"); return RC_NOTFOUND; }
        if (name == cur) {
            std::string other;
            for (const std::string& w : sorted_list())
                if (w != name) { other = w; break; }
            if (other.empty()) {
                err_line("language " + name + " is the only language defined; it may not be deleted");
                return RC_OUTOFCONTEXT;
            }
            lang_load(other.c_str());
            lang_dropcopies(other.c_str());
            set_current(other);
            now_current(other);
        }
        stored.erase(std::remove(stored.begin(), stored.end(), name), stored.end());
        write_list(stored);
        lang_dropcopies(name.c_str());
        return 0;
    }
    if (name == cur) {
        out_classguard keep;
        out_class = OUT_TEXT;
        out_text("(");
        out_class = OUT_RESULT;
        out_text(name);
        out_class = OUT_TEXT;
        out_text(" already current language)");
        return out_nl();
    }
    if (!exists) { err_line("language " + name + " not defined"); return RC_NOTFOUND; }
    lang_save(cur.c_str());
    lang_load(name.c_str());
    lang_dropcopies(name.c_str());
    set_current(name);
    return 0;
}

// `label language`: lists the label languages, or makes one current,
// creates, copies, renames or deletes one (the languages themselves are kept
// by src/data/label_languages.cpp).
#include <algorithm>
#include <string>
#include <vector>

#include "data_private.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/data/varlabels.h"
#include "zanto/data_cmd/commands.h"

// Handles one `label language` command line: without an argument it lists the languages, otherwise
// it takes a name, then the options, and creates, renames, deletes or switches. Options and name
// are checked before the stored list is touched, and each action returns on its own, so a plain
// switch is what remains at the end. The actions share one pattern: work on a local copy of the
// stored list, write it back, and keep the live labels, the saved copies and the current name in
// step through the lang_ calls. The order of those calls matters, since the live labels must be
// saved before they are replaced or cleared.
constexpr prs_spec lang_command_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

const char DTA[] = "_dta";

int now_current(const std::string& name)
{
    out_classguard keep;
    out_textin(OUT_TEXT, "(language ");
    out_textin(OUT_RESULT, name);
    out_textin(OUT_TEXT, " now current language)");
    return out_nl();
}

int listing()
{
    res_rclass_begin();
    const std::vector<std::string> langs = lang_sortedlist();
    const std::string cur = lang_repaired();
    out_classguard keep(OUT_TEXT);
    out_flush();
    out_qtx("{title:Language for variable and value labels}\n");
    if (langs.size() <= 1) {
        out_qtx("{p 4 4}\n");
        out_qtx("In this dataset, value and variable labels\n");
        out_qtx("have been defined in only one\n");
        out_qtx("language:  ");
        // An empty list still prints a name, the one lang_repaired() returned.
        out_textin(OUT_RESULT, langs.empty() ? cur : langs[0]);
        out_nl();
        out_markupin(OUT_TEXT, "{p_end}\n");
    } else {
        out_text("    Available languages:");
        out_nl();
        for (const std::string& l : langs) {
            out_spacesin(OUT_RESULT, 12);
            out_text(l);
            // A nonzero code here ends the listing before k, language and languages are stored.
            if (int rc = out_nl())
                return rc;
        }
        out_nl();
        out_markupin(OUT_TEXT, "{col 5}Currently set is:{col 37}");
        out_textin(OUT_RESULT, ". label language " + cur);
        out_nl();
        out_nl();
        out_markupin(OUT_TEXT, "{col 5}To select different language:{col 37}");
        out_markupin(OUT_RESULT, ". label language <{it:name}>\n");
    }
    out_nl();
    out_markupin(OUT_TEXT, "{col 5}To create new language:{col 37}");
    out_markupin(OUT_RESULT, ". label language <{it:name}>, new\n");
    out_markupin(OUT_TEXT, "{col 5}To rename current language:{col 37}");
    out_markupin(OUT_RESULT, ". label language <{it:name}>, rename\n");
    res_r_scalar("k", double(langs.size()));
    res_r_macro("language", cur.c_str());
    std::string all;
    // Joins the names with single blanks and none at the ends: de, en, fr gives "de en fr", with k
    // equal to 3.
    for (const std::string& l : langs) {
        if (!all.empty())
            all += ' ';
        all += l;
    }
    res_r_macro("languages", all.c_str());
    return 0;
}

}  // namespace

int lang_command()
{
    const char* t = tok_next(tok_delims_std);
    if (t[0] == 0)
        return listing();
    const std::string name = t;
    // The name is read off the line before prs_standard() runs, so lang_command_syntax has to
    // allow nothing but options after it.
    if (!lang_validname(name))
        return err_name(1, name.c_str());
    if (int rc = prs_standard(lang_command_syntax))
        return rc;
    const bool rename = prs_opt_find(false, 3, "rename") != 0;
    const bool isnew = prs_opt_find(false, 3, "new") != 0;
    const bool copy = prs_opt_find(false, 4, "copy") != 0;
    const bool del = prs_opt_find(false, 6, "delete") != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (int(rename) + int(isnew) + int(del) > 1)
        return out_errline("options -delete-, -new-, and -rename- may be not be combined\n", RC_SYNTAX);
    if (copy && !isnew)
        return out_errline("option -copy- may only be specified with option -new-\n", RC_SYNTAX);
    const std::string cur = lang_repaired();
    std::vector<std::string> stored = lang_storedlist();
    const bool exists = std::find(stored.begin(), stored.end(), name) != stored.end();
    if (isnew) {
        if (exists)
            return out_errline("language " + name + " already exists\n", RC_ALREADYDEFINED);
        // Refuses once LANG_MAX names are stored, so this path cannot push the list beyond that
        // number.
        if (stored.size() >= std::size_t(LANG_MAX))
            return out_errline("cannot create new language; too many languages\n", RC_LIMIT);
        stored.push_back(name);
        std::sort(stored.begin(), stored.end());
        lang_writelist(stored);
        // The old language's labels are saved while they are still live; clearing first would save
        // an empty set. With copy the live labels simply stay and become the starting labels of
        // the new language.
        lang_save(cur.c_str());
        lang_dropcopies(name.c_str());
        lang_setcurrent(name);
        if (!copy)
            lang_clearlive();
        return now_current(name);
    }
    if (rename) {
        if (exists)
            return out_errline("language " + name + " already exists\n", RC_ALREADYDEFINED);
        // The live labels stay as they are, so a rename needs no save or load: the list entry, the
        // current name and any copies under the new name are dealt with.
        for (std::string& w : stored)
            if (w == cur)
                w = name;
        lang_writelist(stored);
        lang_setcurrent(name);
        lang_dropcopies(name.c_str());
        out_classguard keep;
        out_textin(OUT_TEXT, "(language ");
        out_textin(OUT_RESULT, cur);
        out_textin(OUT_TEXT, " renamed ");
        out_textin(OUT_RESULT, name);
        out_textin(OUT_TEXT, ")");
        return out_nl();
    }
    if (del) {
        if (!exists)
            return out_errline("language " + name + " not defined\n", RC_NOTFOUND);
        // Deleting the current language first makes another one current, the first other name in
        // sorted order: with de, en, fr and en current, de takes over. The live labels are not
        // saved, because they belong to the language being deleted.
        if (name == cur) {
            std::string other;
            for (const std::string& w : lang_sortedlist())
                if (w != name) {
                    other = w;
                    break;
                }
            // This refusal comes before any load or write, so a failed delete leaves the languages
            // as they were.
            if (other.empty())
                return out_errline("language " + name + " is the only language defined; it may not be deleted\n",
                                   RC_OUTOFCONTEXT);
            lang_load(other.c_str());
            lang_dropcopies(other.c_str());
            lang_setcurrent(other);
            now_current(other);
        }
        stored.erase(std::remove(stored.begin(), stored.end(), name), stored.end());
        lang_writelist(stored);
        lang_dropcopies(name.c_str());
        return 0;
    }
    // Reached when new, rename and delete are all absent. The current name is tested before
    // existence, so it is accepted here without being looked up in the stored list.
    if (name == cur) {
        out_classguard keep;
        out_textin(OUT_TEXT, "(");
        out_textin(OUT_RESULT, name);
        out_textin(OUT_TEXT, " already current language)");
        return out_nl();
    }
    if (!exists)
        return out_errline("language " + name + " not defined\n", RC_NOTFOUND);
    // Save, then load: the other way round, the old language would be saved with the labels of the
    // new one. The target's copies are dropped only after they have been loaded.
    lang_save(cur.c_str());
    lang_load(name.c_str());
    lang_dropcopies(name.c_str());
    lang_setcurrent(name);
    return 0;
}

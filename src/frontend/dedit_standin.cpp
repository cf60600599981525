// The stand-in Data Editor over the dataset in memory, until the window
// front end exists: editor row r shows observation r and column c variable
// c.  Cells are stored as the editor stores typed text (a number or a
// string; new observations and variables beyond the grid; integer types
// promoted, strings widened); its message box prints to the console.
#include <algorithm>
#include <cstring>
#include <string>

#include "zanto/dataeditor.h"
#include "zanto/dataset.h"
#include "zanto/lex.h"
#include "zanto/print.h"
#include "zanto/rc.h"

namespace {

enum : int { CHANGED_CELLS = 1, CHANGED_HEADINGS = 2, CHANGED_OBS = 4, CHANGED_COLUMNS = 8 };

void fill_missing(int v, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        if (ds_isstrtype(var_type(v))) ds_putstrz(v, i, "");
        else ds_putnum(v, i, DS_MISSING);
    }
}

// A new last variable of the given type named "var" and the next free
// number; every observation missing.  0 or a return code.
int add_variable(int type)
{
    for (int k = ds_nvar() + 1;; ++k) {
        const std::string name = "var" + std::to_string(k);
        if (var_find(name.c_str()) != 0) continue;
        if (int rc = var_add(name.c_str(), type)) return rc;
        fill_missing(ds_nvar(), 1, ds_nobs());
        ds_obsarea.nvar_committed = ds_nvar();
        return 0;
    }
}

class standin_editor final : public dedit_editor {
public:
    int dedit_rowobs(int row) override { return row; }
    int dedit_colvar(int col) override { return col >= 1 && col <= ds_nvar() ? col : -1; }

    int dedit_setcell(int col, int var, int obs, int* outcome, const char* oldtext, const char* newtext) override
    {
        *outcome = DEDIT_STORED;
        if (std::strcmp(oldtext, newtext) == 0) return 0;
        // The text as a number (missing values included) or a string.
        std::string text = lex_skipblanks(newtext);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        double value = DS_MISSING;
        bool number = text.empty() || text == "." || lex_atod(text.c_str(), &value, true) == 0;
        if (!number) {
            text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
            if (text.size() > DS_STRUSER) text.resize(DS_STRUSER);
        }
        int flags = 0;
        if (obs < 1 || col < 1) return refuse(outcome);
        if (obs > ds_nobs()) {
            while (obs > ds_obsarea.mobs)
                if (ds_growobs(obs - ds_obsarea.mobs) != 0) return refuse(outcome);
            for (int v = 1; v <= ds_nvar(); ++v) fill_missing(v, ds_nobs() + 1, obs);
            ds_obsarea.nobs = obs;
            flags |= CHANGED_OBS;
        }
        while (ds_nvar() < col - 1) {
            if (add_variable(DS_BYTE) != 0) return refuse(outcome);
            flags |= CHANGED_COLUMNS;
        }
        if (var <= 0 || var > ds_nvar()) {
            const int type = number ? var_fittype(DS_BYTE, value) : std::max<int>(1, int(text.size()));
            if (add_variable(type) != 0) return refuse(outcome);
            var = ds_nvar();
            flags |= CHANGED_COLUMNS;
        }
        if (const int k = ds_sortlist_find(var); k >= 0) ds_sortlist_cut(k);
        const int t = var_type(var);
        if (ds_isstrtype(t)) {
            if (int(text.size()) > t && var_setstrwidth(int(text.size()), var, ds_nobs()) > 0) return refuse(outcome);
            ds_putstrz(var, obs, text.c_str());
        } else if (!number) {
            for (int i = 1; i <= ds_nobs(); ++i) {
                if (ds_getnum(var, i) < DS_MISSING) {
                    *outcome = DEDIT_STRINGNUM;
                    return flags;
                }
            }
            if (var_retype(var, std::max<int>(1, int(text.size())), ds_nobs()) != 0) return refuse(outcome);
            ds_vartab.lbl[var - 1][0] = '\0';
            ds_putstrz(var, obs, text.c_str());
            flags |= CHANGED_HEADINGS;
        } else {
            if (var_isinttype(t)) {
                const int nt = var_fittype(t, value);
                if (nt != t && var_retype(var, nt, ds_nobs()) != 0) return refuse(outcome);
            }
            ds_putnum(var, obs, value);
        }
        ds_obsarea.changed = true;
        return flags | CHANGED_CELLS;
    }

    void dedit_notechange(int) override {}

    void win_msgbox(int, const char* l1, const char* l2, const char* l3, const char* l4) override
    {
        out_classguard keep;
        out_class = OUT_TEXT;
        for (const char* l : {l1, l2, l3, l4}) {
            if (l == nullptr) continue;
            out_text(l);
            out_nl();
        }
    }

private:
    static int refuse(int* outcome)
    {
        *outcome = DEDIT_REFUSED;
        return 0;
    }
};

}  // namespace

dedit_editor& dedit_standin()
{
    static standin_editor editor;
    return editor;
}

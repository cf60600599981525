// The print runs of `translate`: a qtx document, a text log or a plain text
// file, or the lines the Results window or a Viewer holds, printed by the
// text display engine on the default printer without its dialogs.  An
// output file ending in .prn is printed into (the printer's own PostScript);
// __PRINT sends the job to the printer itself.
//
// The run works on a copy of the translator's print settings with the
// command line's options, so the stored settings never change.
#include <climits>
#include <string>

#include "run_options.h"
#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/textwin/textprint.h"
#include "zanto/textwin/textwin.h"
#include "zanto/translate/translate.h"
#include "zanto/translate/translate_runs.h"
#include "zanto/viewer_window/viewer.h"

namespace {

// Printing into a file: the output opened with translate's flags (so an
// existing file needs replace), closed and erased at once; the engine
// writes it anew at the absolute path kept in the copy.
int print_to_file(view_prnset* copy, const char* output, int flags)
{
    copy->printtofile = false;
    copy->printfile[0] = '\0';
    if (!output || !*output)
        return 0;
    char path[PATH_BUFSIZE];
    if (int rc = run_testcreate(output, flags, path))
        return rc;
    lex_copyn(copy->printfile, path, sizeof copy->printfile);
    copy->printtofile = true;
    return 0;
}

}  // namespace

int trans_opts_prn(view_prnset* c)
{
    if (int rc = topt_header(c))
        return rc;
    bool given = false;
    int fontsize = c->fontsize;
    if (int rc = topt_int("fontsize", 4, &fontsize, &given))
        return rc;
    // The page is laid out in lines of this height.
    if (given)
        if (int rc = prs_check_irange("fontsize", fontsize, 1, INT_MAX))
            return rc;
    c->fontsize = fontsize;
    if (int rc = topt_realin("lmargin", 2, &c->lmargin, 0, 20))
        return rc;
    if (int rc = topt_realin("rmargin", 2, &c->rmargin, 0, 20))
        return rc;
    if (int rc = topt_realin("tmargin", 2, &c->tmargin, 0, 20))
        return rc;
    if (int rc = topt_realin("bmargin", 2, &c->bmargin, 0, 20))
        return rc;
    std::string word;
    if (topt_word("scheme", 5, word)) {
        if (!topt_schemeword(word, &c->scheme))
            return topt_invalidword("scheme", word);
        view_prnapplyscheme(c);
    }
    return prs_opt_check();
}

int trans_run_fileprn(const char* output, int in, int flags, const view_prnset* set, int kind)
{
    view_prnset copy;
    view_prncopy(&copy, set);
    const bool plain = kind != TRANS_QTX2PRN;
    if (int rc = print_to_file(&copy, output, flags))
        return rc;
    if (int rc = trans_opts_prn(&copy))
        return rc;
    // The engine reports its own failures; one that printed its message is
    // the run's result, a job that printed nothing is not.
    const int rc = view_prnfile(in, &copy, &view_results, true, plain);
    if (rc > 1)
        return rc;
    if (copy.printtofile && rc == 0)
        trans_note_written(output, ".prn");
    return 0;
}

int trans_run_winprn(const char* output, int flags, const view_prnset* set, int kind)
{
    view_window* w = &view_results;
    if (kind == TRANS_VIEWER2PRN) {
        w = view_topviewer();
        if (!w)
            return run_noviewer();
    }
    view_prnset copy;
    view_prncopy(&copy, set);
    if (int rc = print_to_file(&copy, output, flags))
        return rc;
    if (int rc = trans_opts_prn(&copy))
        return rc;
    const int rc = view_prnwindow(&copy, w, true);
    return rc > 1 ? rc : 0;
}

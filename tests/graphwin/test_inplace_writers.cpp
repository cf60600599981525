// The writers that write their file in place (`label save`; a log
// translated to text or PostScript; a graph to PostScript, EPS, PNG, TIFF,
// the metafiles, a graph printed to a file by the translator; the Save Graph
// dialog's PNG and TIFF and the Graph window's print), each walked through
// failing allocations: whichever allocation fails, no descriptor stays open,
// no half-written file stays and no temporary is left in the temporary
// folder; the folder holds the old file (the failure came before the open),
// nothing (the open erased the old file and the failure erased the new one,
// as a failed write does) or the whole new file (only the note after it
// failed); and the Graph window's device draws on its own context again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/failing_alloc.h"
#include "support/zdriver.h"
#include "zanto/core/fileio.h"
#include "zanto/core/paths.h"
#include "zanto/frontend/frontend.h"
#include "zanto/graph7/graph7.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/lang/parse.h"
#include "zanto/render/gdev.h"
#include "zanto/render/psw.h"
#include "zanto/translate/translate.h"
#include "zanto/translate/translate_runs.h"

int cmd_label(int);

namespace {

// A value label, and a 6 x 4 inch graph with a filled box and a line of text.
const char* const GRAPH = "label define yn 1 one 2 two\n"
                          "gdi init 6 4 255 255 255\n"
                          "gdi linergb = 0 0 0\n"
                          "gdi penchange\n"
                          "gdi line 1000 1000 30000 20000\n"
                          "gdi shadergb = 0 0 255\n"
                          "gdi shadepattern = pattern10\n"
                          "gdi shadechange\n"
                          "gdi rectangle 5000 5000 15000 15000\n"
                          "gdi text 2000 2000 0 left Some text\n"
                          "gdi end\n";

struct writer {
    const char* name;
    const char* file;
    std::function<int(const std::string& path)> write;
};

// The writers of the table below, in its order.
const char* const WRITERS[] = {"LabelSave",
                               "TranslateLogToText",
                               "TranslateLogToPostScript",
                               "PswExport",
                               "TranslatePostScript",
                               "TranslateEps",
                               "Png",
                               "Tiff",
                               "WindowsMetafile",
                               "EnhancedMetafile",
                               "AsisSave",
                               "TranslatePrint"};

class InPlaceWriters : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(InPlaceWriters, WriterThatFailsHalfWayLeavesNoFileAndNoDescriptor)
{
    std::string log_path;
    // A translation of the log: its input opened for the run only.
    const auto translated = [&](const std::string& path, bool ps) {
        const int in = fio_open(log_path.c_str(), 0);
        if (in < 0)
            return -in;
        int rc = -1;
        try {
            rc = ps ? trans_run_fileps(trans_psrec(TRANS_LOG2PS), path.c_str(), in, FIO_WRITE | FIO_REPLACE,
                                       TRANS_LOG2PS)
                    : trans_run_filetxt(path.c_str(), trans_txtrec(TRANS_QTX2TXT), in, FIO_WRITE | FIO_REPLACE,
                                        TRANS_QTX2TXT);
        } catch (...) {
            fio_close(in);
            throw;
        }
        fio_close(in);
        return rc;
    };
    const std::vector<writer> writers = {
        {"label save", "l.do",
         [](const std::string& path) {
             const std::string args = "save yn using \"" + path + "\", replace";
             tok_begin(args.c_str());
             return cmd_label(0);
         }},
        {"translate text", "l.txt", [&](const std::string& path) { return translated(path, false); }},
        {"translate to PostScript", "l.ps", [&](const std::string& path) { return translated(path, true); }},
        {"psw_export", "g.ps",
         [](const std::string& path) {
             psw_ctx* c = psw_context(false);
             psw_loadprefs(c);
             return psw_export(c, grwin_current, &grwin_current->stream, path.c_str(), FIO_REPLACE);
         }},
        {"translate PostScript", "t.ps",
         [](const std::string& path) { return trans_run_graphps(path.c_str(), FIO_REPLACE, psw_context(false)); }},
        {"translate EPS", "t.eps",
         [](const std::string& path) { return trans_run_graphps(path.c_str(), FIO_REPLACE, psw_context(true)); }},
        {"PNG", "g.png", [](const std::string& path) { return trans_run_png(path.c_str(), FIO_WRITE | FIO_REPLACE); }},
        {"TIFF", "g.tif", [](const std::string& path) { return trans_run_tif(path.c_str(), FIO_WRITE | FIO_REPLACE); }},
        {"Windows metafile", "g.wmf",
         [](const std::string& path) { return trans_run_graphwmf(path.c_str(), FIO_REPLACE); }},
        {"Enhanced Metafile", "g.emf",
         [](const std::string& path) { return trans_run_graphemf(path.c_str(), FIO_REPLACE); }},
        {"as-is save", "g.gph", [](const std::string& path) { return gr7_asis_write(true, path.c_str()); }},
        {"translate print", "g.prn",
         [](const std::string& path) { return trans_run_graphprn(path.c_str(), FIO_REPLACE); }},
    };
    zdriver d;
    d.step([&] {
        win_setplacement(5, 1, 10, 10, 450, 300);
        std::ofstream(d.work_dir() + "/g.do") << GRAPH;
        d.submit("do g.do");
    });
    d.step([&] {
        ASSERT_TRUE(grwin_current != nullptr && grwin_current->complete);
        log_path = d.work_dir() + "/long.log";
        {
            std::ofstream f(log_path, std::ios::binary);
            for (int i = 0; i < 300; ++i)
                f << "line " << i << " of a log\n";
        }
        tok_begin("");
        ASSERT_EQ(prs_standard_plain(prs_notallowed, prs_optional), 0);
        {
            const writer& w = writers[std::size_t(GetParam())];
            SCOPED_TRACE(w.name);
            const std::string folder = d.work_dir() + "/" + w.file + ".d", path = folder + "/" + w.file;
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            const std::vector<std::string> temps = ztest::folder_entries(paths_state.tmpdir);
            // The Graph window's device draws on its own context again after
            // each attempt, not on a writer's (freed) one.
            const gdev_canvas* const canvas = gdev_windevice()->canvas;
            ztest::walk_inplace_writer(
                folder, w.file, [&] { return w.write(path); },
                [&](long k) {
                    EXPECT_EQ(ztest::folder_entries(paths_state.tmpdir), temps)
                        << "allocation " << k << ": a temporary left";
                    EXPECT_EQ(gdev_windevice()->canvas, canvas)
                        << "allocation " << k << ": the window's device left on the writer's context";
                });
            std::remove(folder.c_str());
        }
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

INSTANTIATE_TEST_SUITE_P(Each, InPlaceWriters, testing::Range(0, int(std::size(WRITERS))),
                         [](const testing::TestParamInfo<int>& info) { return std::string(WRITERS[info.param]); });

namespace {

// The writers of the Graph window's dialogs, in the order of the table below.
const char* const DIALOG_WRITERS[] = {"SaveGraphPng", "SaveGraphTiff", "PrintGraph"};

class DialogWriters : public testing::TestWithParam<int> {};

// Answers every box as it opens, its allocations never failing: the file
// and print dialogs with the file (and the Save Graph form), a stop box
// ("Could not save PNG file:" and the like) with OK, counted.
class answering_view : public pal_view {
public:
    std::string path;
    int filter = 0;
    int stops = 0;
    void request_opened(pal_request& req) override
    {
        const ztest::alloc_pause pause;
        int result = 1;
        if (req.file) {
            req.file->file = path;
            req.file->filterindex = filter;
        } else if (req.print) {
            req.print->file = path;
        } else {
            ++stops;
            result = IDOK;
        }
        pal_answer(req.id, result);
    }
};

}  // namespace

// The same walk through the dialogs: the Save Graph dialog writing PNG or
// TIFF and the Graph window's print into a file.  An attempt that showed a
// stop box failed.
TEST_P(DialogWriters, WriterThatFailsHalfWayLeavesNoFileAndNoDescriptor)
{
    const struct {
        const char* file;
        int filter;  // the Save Graph form (its 1-based index), or 0 for the print
    } writers[] = {{"g.png", 4}, {"g.tif", 5}, {"g.prn", 0}};
    const auto& w = writers[std::size_t(GetParam())];
    zdriver d;
    d.step([&] {
        win_setplacement(5, 1, 10, 10, 450, 300);
        std::ofstream(d.work_dir() + "/g.do") << GRAPH;
        d.submit("do g.do");
    });
    d.step([&] {
        ASSERT_TRUE(grwin_current != nullptr && grwin_current->complete);
        const std::string folder = d.work_dir() + "/" + w.file + ".d";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        answering_view view;
        view.path = folder + "/" + w.file;
        view.filter = w.filter;
        pal_view* const driver = pal_getview();
        pal_setview(&view);
        const std::vector<std::string> temps = ztest::folder_entries(paths_state.tmpdir);
        ztest::walk_inplace_writer(
            folder, w.file,
            [&] {
                view.stops = 0;
                if (w.filter == 0)
                    return grwin_print(grwin_current);
                win_savegraph();
                return view.stops ? 1 : 0;
            },
            [&](long k) {
                EXPECT_EQ(ztest::folder_entries(paths_state.tmpdir), temps)
                    << "allocation " << k << ": a temporary left";
            });
        pal_setview(driver);
        std::remove(folder.c_str());
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

INSTANTIATE_TEST_SUITE_P(Each, DialogWriters, testing::Range(0, int(std::size(DIALOG_WRITERS))),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(DIALOG_WRITERS[info.param]);
                         });

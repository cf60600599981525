// Output into the Results window against a batch run: one do-file displays
// 100,000 lines (or the number given).  Run A is a batch run (zanto -b)
// writing its log; run B types the same do-file at the prompt of a headless
// interactive run, where every line goes through the open Results window's
// sink into its ring and its pane's text canvas.  Each run is a child
// process of this one; the times and their ratio are printed.
//
//   ./build-bench/bench/bench_text_windows [lines]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "zanto/app/app.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

namespace {

int run_main(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return zanto_main(static_cast<int>(words.size()), argv.data());
}

// Run B: the program as the user has it, headless: the do-file typed at
// the prompt, every line into the open Results window (its ring and its
// pane's text canvas) as well as the run's own sink.
int headless(const std::string& dofile)
{
    pal_reset();
    pal_setscreen(1024, 768);
    pal_setcell(8, 16);
    win_state = win_state_t{};
    con_setterminal(false);
    init_tempdir();
    out_init();
    // A sink that keeps nothing, as a view that shows only the window would.
    qtx_setcallback(
        qtx_results, [](void*, const qtx_line*, int code) { return code == QTX_SINK_MORE ? ' ' : 0; }, nullptr);
    static int idles = 0;
    static std::string file;
    file = dofile;
    // A view of its own (as the page or the test driver is): boxes take
    // their default, and the keys come from the idle points.
    struct quiet_view : pal_view {
        void request_opened(pal_request& req) override
        {
            pal_answer(req.id, req.kind == pal_reqkind::msgbox ? pal_msgbox_default(req.type) : 0);
        }
    };
    static quiet_view view;
    pal_setview(&view);
    pal_setidlehook([] {
        con_pushstr(++idles == 1 ? ("do " + file + "\r").c_str() : "exit, clear\r");
        return true;
    });
    const int rc = run_main({"zanto", "-q"});
    std::fprintf(stderr, "headless: %ld lines in the Results ring, canvas rows %zu, row shifts %llu\n",
                 view_results.newest, view_results.pane ? pal_canvas_text(view_results.pane).rows.size() : 0,
                 static_cast<unsigned long long>(view_results.rowshifts));
    return rc;
}

double timed_child(int (*body)(const std::string&), const std::string& arg)
{
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int rc = body(arg);
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status))
        std::fprintf(stderr, "run ended abnormally\n");
    return std::chrono::duration<double>(t1 - t0).count();
}

int batch(const std::string& dofile) { return run_main({"zanto", "-b", "do", dofile}); }

}  // namespace

int main(int argc, char** argv)
{
    const long lines = argc > 1 ? std::atol(argv[1]) : 100000;
    const char* t = std::getenv("TMPDIR");
    const std::string dir = std::string(t && *t ? t : "/tmp") + "/zanto_bench_tw_" + std::to_string(::getpid());
    std::system(("mkdir -p '" + dir + "'").c_str());
    if (::chdir(dir.c_str()) != 0)
        return 1;
    ::setenv("ZANTO_CONFIG_DIR", (dir + "/cfg").c_str(), 1);
    ::setenv("ZANTOTMP", dir.c_str(), 1);
    {
        std::ofstream f("tw.do");
        f << "set more off\nforvalues i = 1/" << lines
          << " {\n    display \"line `i' of the text-window benchmark\"\n}\n"
          << "exit, clear\n";
    }
    const double a = timed_child(batch, "tw.do");
    {
        std::ifstream log("tw.log", std::ios::binary | std::ios::ate);
        std::fprintf(stderr, "batch: log of %lld bytes\n",
                     static_cast<long long>(log ? static_cast<long long>(log.tellg()) : -1));
    }
    const double b = timed_child(headless, "tw.do");
    std::printf("%ld display lines: batch with log %.2f s, interactive into the Results window %.2f s, ratio %.2f\n",
                lines, a, b, b / a);
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}

// The Variables window and the drop-down variable list over a dataset of
// 30,000 labelled variables (or the number given), against a plain C++ loop
// that pads the same names and labels.  A headless Zanto makes the
// variables at its first prompt; at the second the timings run in the
// program itself:
//   - a repaint of the Variables window scrolled to the end;
//   - the drop-down list opened over a field and hidden again;
//   - the plain loop over the rows either one shows, and over every
//     variable (what a list that held all rows would pad).
//
//   ./build-bench/bench/bench_variables_window [variables]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "zanto/app/app.h"
#include "zanto/frontend/console.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/core/paths.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Microseconds per call of f, over enough calls to last a while.
template <class F>
double per_call_us(F f)
{
    int reps = 1;
    for (;;) {
        const auto t0 = clock_type::now();
        for (int i = 0; i < reps; ++i)
            f();
        const double s = std::chrono::duration<double>(clock_type::now() - t0).count();
        if (s > 0.3 || reps > (1 << 22))
            return s * 1e6 / reps;
        reps *= 4;
    }
}

volatile std::size_t sink_bytes = 0;

// The plain loop: name padded to 32 and cut at varlabelpos, the label
// copied, for variables first..last.
void pad_rows(int first, int last)
{
    const int cut = settings.varlabelpos;
    char label[200];
    std::size_t n = 0;
    for (int v = first; v <= last; ++v) {
        std::string name = var_name(v);
        name.resize(32, ' ');
        name.resize(static_cast<std::size_t>(cut));
        std::string text = var_getlabeln(v, label, sizeof label);
        n += name.size() + text.size();
    }
    sink_bytes = sink_bytes + n;
}

int rows_drawn(pal_hwnd h)
{
    int n = 0;
    for (const pal_drawop& op : pal_canvas_draw(h).ops)
        n += op.kind == pal_drawkind::text;
    return n;
}

void measure(int nvars)
{
    std::printf("%d variables (ds_nvar %d)\n", nvars, ds_nvar());
    // The Variables window, scrolled to the end.
    varw_show();
    const pal_hwnd pane = varw_pane();
    if (!pane) {
        std::printf("no Variables window\n");
        return;
    }
    pal_sendmessage(pane, WM_VSCROLL, 7, 0);  // bottom
    const double repaint = per_call_us([] { varw_repaint(); });
    const int wrows = rows_drawn(pane) / 2;  // a name and a label per row
    const int top = varw_top();
    const double pad_window = per_call_us([&] { pad_rows(top + 1, std::min(ds_nvar(), top + wrows)); });

    // The drop-down list over a field.
    varw_dropcontrol ctl;
    const pal_hwnd field = pal_createwindow(0, VARW_FIELD_CLASS, "", WS_VISIBLE, 100, 100, 200, 22, 0, 7,
                                            reinterpret_cast<pal_lparam>(&ctl));
    const pal_hwnd edit = pal_createwindow(0, PAL_EDIT, "", WS_CHILD | WS_VISIBLE, 2, 2, 176, 18, field, 8);
    pal_setprop(field, "edit", static_cast<pal_lparam>(edit));
    const double dropdown = per_call_us([&] {
        varw_dropdown(field);
        pal_showwindow(varw_droppopup(), SW_HIDE);
    });
    varw_dropdown(field);
    const int drows = rows_drawn(varw_droplist());
    pal_showwindow(varw_droppopup(), SW_HIDE);
    const double pad_drop = per_call_us([&] { pad_rows(1, std::min(ds_nvar(), drows)); });
    const double pad_all = per_call_us([] { pad_rows(1, ds_nvar()); });

    std::printf(
        "Variables window repaint at the end: %.2f us (%d rows); plain loop over those rows %.2f us: ratio %.2f\n",
        repaint, wrows, pad_window, repaint / pad_window);
    std::printf("drop-down list opened and hidden: %.2f us (%d rows); plain loop over those rows %.2f us: ratio %.2f\n",
                dropdown, drows, pad_drop, dropdown / pad_drop);
    std::printf("plain loop over all %d variables: %.2f us (repaint %.3f x, drop-down %.3f x of it)\n", ds_nvar(),
                pad_all, repaint / pad_all, dropdown / pad_all);
}

}  // namespace

int main(int argc, char** argv)
{
    const int nvars = argc > 1 ? std::atoi(argv[1]) : 30000;
    const char* t = std::getenv("TMPDIR");
    const std::string dir = std::string(t && *t ? t : "/tmp") + "/zanto_bench_vw_" + std::to_string(::getpid());
    std::system(("mkdir -p '" + dir + "'").c_str());
    if (::chdir(dir.c_str()) != 0)
        return 1;
    ::setenv("ZANTO_CONFIG_DIR", (dir + "/cfg").c_str(), 1);
    ::setenv("ZANTOTMP", dir.c_str(), 1);
    {
        std::ofstream f("vars.do");
        f << "set obs 1\nforvalues i = 1/" << nvars << " {\n    quietly generate byte v`i' = 0\n"
          << "    label variable v`i' \"label of variable `i' in a long list\"\n}\n";
    }
    // Room for the variables: the stored memory settings the start-up reads.
    win_regputint("mem_pl_w", "maxvar", nvars + 100);
    win_regputuint("mem_pl_w", "memory", 256u << 20);

    pal_reset();
    pal_setscreen(1024, 768);
    pal_setcell(8, 16);
    con_setterminal(false);
    init_tempdir();
    struct quiet_view : pal_view {
        void request_opened(pal_request& req) override
        {
            pal_answer(req.id, req.kind == pal_reqkind::msgbox ? pal_msgbox_default(req.type) : 0);
        }
    };
    static quiet_view view;
    pal_setview(&view);
    static int idles = 0;
    static int count = 0;
    count = nvars;
    pal_setidlehook([] {
        ++idles;
        if (idles == 1) {
            con_pushstr("do vars.do\r");
        } else {
            if (idles == 2)
                measure(count);
            con_pushstr("exit, clear\r");
        }
        return true;
    });
    std::vector<std::string> words{"zanto", "-q"};
    std::vector<char*> args;
    for (auto& w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    const int rc = zanto_main(static_cast<int>(words.size()), args.data());
    std::system(("rm -rf '" + dir + "'").c_str());
    return rc;
}

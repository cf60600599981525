// The cost of the window layer's pump on a long loop: `generate` over 10
// million observations with the front end's periodic pump (a tick read per
// `pollrate` observations, one non-blocking poll() per `polltime` ms),
// against the same command with a pump that only resets the poll counter,
// alternating in one run of Zanto.  Commands are typed at idle points, as
// the test driver does, and timed from typing to the next prompt.
//   build-bench/bench/bench_pump_generate [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "zanto/app/app.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"

namespace {

using clock_type = std::chrono::steady_clock;

int quiet_sink(void*, const qtx_line*, int code) { return code == QTX_SINK_MORE ? ' ' : 0; }

struct bench_state {
    std::vector<std::function<void()>> steps;
    std::size_t next = 0;
    clock_type::time_point started;
    std::vector<double> real, counting;
    std::vector<double>* into = nullptr;
} b;

void timed(const char* line, std::vector<double>* into, void (*pump)())
{
    b.steps.push_back([=] {
        frontend_hooks.pollmessages = pump;
        b.into = into;
        b.started = clock_type::now();
        con_pushstr(line);
        con_pushkey(13);
    });
}

void plain(const char* line)
{
    b.steps.push_back([=] {
        b.into = nullptr;
        con_pushstr(line);
        con_pushkey(13);
    });
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char dir[] = "/tmp/zbench.XXXXXX";
    if (!::mkdtemp(dir))
        return 1;
    ::setenv("ZANTO_CONFIG_DIR", (std::string(dir) + "/cfg").c_str(), 1);
    ::setenv("ZANTOTMP", dir, 1);
    if (::chdir(dir) != 0)
        return 1;
    init_tempdir();
    con_installpumps();
    void (*const real_pump)() = frontend_hooks.pollmessages;
    con_setterminal(false);

    plain("set memory 600m");
    plain("set obs 10000000");
    plain("generate double x = _n/1000");
    plain("generate double z = 1 + mod(_n, 7)");
    for (int r = 0; r < rounds; ++r) {
        timed("generate double y = 2*x + sin(x)/z", &b.real, real_pump);
        plain("drop y");
        timed("generate double y = 2*x + sin(x)/z", &b.counting, nullptr);
        plain("drop y");
    }
    plain("exit, clear");
    pal_setidlehook([] {
        if (b.into)
            b.into->push_back(std::chrono::duration<double>(clock_type::now() - b.started).count());
        b.into = nullptr;
        frontend_hooks.pollmessages = nullptr;
        if (b.next < b.steps.size())
            b.steps[b.next++]();
        else
            con_pushstr("exit, clear\r");
        return true;
    });
    out_init();
    qtx_setcallback(qtx_results, quiet_sink, nullptr);
    // A view that answers every box with its default, so that nothing waits.
    struct silent : pal_view {
        void request_opened(pal_request& r) override
        {
            pal_answer(r.id, r.kind == pal_reqkind::msgbox ? pal_msgbox_default(r.type) : 0);
        }
    } view;
    pal_setview(&view);
    char prog[] = "zanto", q[] = "-q";
    char* args[] = {prog, q, nullptr};
    const int status = zanto_main(2, args);
    frontend_hooks.pollmessages = real_pump;
    std::string rm = std::string("rm -rf '") + dir + "'";
    (void)!std::system(rm.c_str());
    if (status != 0 || b.real.size() != static_cast<std::size_t>(rounds) ||
        b.counting.size() != static_cast<std::size_t>(rounds)) {
        std::fprintf(stderr, "the run did not complete (status %d)\n", status);
        return 1;
    }
    const double r = median(b.real), c = median(b.counting);
    std::printf("generate over 10,000,000 observations, median of %d rounds:\n", rounds);
    std::printf("  window-layer pump:  %.3f s\n", r);
    std::printf("  counting-only pump: %.3f s\n", c);
    std::printf("  ratio: %.4f (%+.2f%%)\n", r / c, (r / c - 1) * 100);
    return 0;
}

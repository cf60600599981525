// The test driver (see zdriver.h).
#include "zdriver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "zanto/app/app.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"

namespace fs = std::filesystem;

namespace {

// Counts the drivers built in this process. With the pid it gives each its own root: the second
// driver of process 4711 gets /tmp/zdrv_4711_2.
int driver_counter = 0;

// Callbacks of after_ms, by timer id.
std::map<std::uintptr_t, std::function<void()>> timed;

void timed_proc(pal_hwnd, unsigned, std::uintptr_t id, std::uint32_t)
{
    pal_killtimer(0, id);
    auto it = timed.find(id);
    if (it == timed.end())
        return;
    // The function is moved out and its entry erased before the call, so f may call after_ms
    // itself: a new entry, even under the same id, is not erased afterwards.
    auto f = std::move(it->second);
    timed.erase(it);
    f();
}

}  // namespace

zdriver::zdriver() : zdriver(options{}) {}

zdriver::zdriver(options o) : opt_(std::move(o))
{
    const char* base = std::getenv("ZANTOTMP");
    const std::string b = base && *base ? base : "/tmp";
    root_ = b + "/zdrv_" + std::to_string(::getpid()) + "_" + std::to_string(++driver_counter);
    // An earlier process with the same pid may have left a folder of this name; its files must not
    // show up in this run.
    fs::remove_all(root_);
    fs::create_directories(root_);
    own_cfg_ = opt_.config_dir.empty();
    cfg_ = own_cfg_ ? root_ + "/cfg" : opt_.config_dir;
    work_ = root_ + "/work";
    tmp_ = root_ + "/tmp";
    fs::create_directories(work_);
    fs::create_directories(tmp_);
}

zdriver::~zdriver()
{
    // With an error_code these calls report failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    if (own_cfg_)
        fs::remove_all(root_, ec);
    else {
        fs::remove_all(work_, ec);
        fs::remove_all(tmp_, ec);
        // Removes root_ only when it is empty. The caller's config directory is left alone, so a
        // later driver can use it again.
        fs::remove(root_, ec);
    }
}

void zdriver::step(std::function<void()> f) { steps_.push_back(std::move(f)); }

void zdriver::finally(std::function<void()> f) { finals_.push_back(std::move(f)); }

void zdriver::at_start(std::function<void()> f) { starts_.push_back(std::move(f)); }

// Steps run in the forked child, on its copy of the test's memory. Only the exit status and one
// failure flag come back through the pipe: variables a step sets, results() and browsed() are
// unchanged in the parent after run(), so check them in a step or in finally().
int zdriver::run()
{
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe for the driver";
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "the driver could not fork";
        return -1;
    }
    if (pid == 0) {
        ::close(fds[0]);
        child_main();
        // Failures the driver itself found count even where a test intercepts them.
        const bool failed = ::testing::Test::HasFailure() || own_failures_ > 0;
        // Status 0 with a failed check is sent as "0 1". So short a text fits in the pipe's
        // buffer, so the write does not wait for the parent, which reads only after the child has
        // ended.
        const std::string verdict = std::to_string(status_) + " " + (failed ? "1" : "0") + "\n";
        (void)!::write(fds[1], verdict.data(), verdict.size());
        // _exit does not flush stdio, hence the flushes here. It also skips destructors, so the
        // child does not remove folders the parent still owns.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }
    ::close(fds[1]);
    int wstatus = 0;
    // Measured in real time; the child's virtual clock has no say here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt_.timeout_s);
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wstatus, 0);
        ::close(fds[0]);
        ADD_FAILURE() << "Zanto did not end within " << opt_.timeout_s << " seconds";
        return -1;
    }
    char buf[64] = {};
    const auto n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    // A normal exit is not enough: idle() can leave with _exit(3) before a verdict is written, and
    // the read then returns 0 bytes.
    if (!WIFEXITED(wstatus) || n <= 0) {
        ADD_FAILURE() << "the driver's run of Zanto crashed"
                      << (WIFSIGNALED(wstatus) ? " (signal " + std::to_string(WTERMSIG(wstatus)) + ")" : "");
        return -1;
    }
    int failed = 0;
    std::istringstream(buf) >> status_ >> failed;
    if (failed)
        ADD_FAILURE() << "the driver's run failed (see the messages above)";
    return status_;
}

void zdriver::child_main()
{
    ::setenv("ZANTO_CONFIG_DIR", cfg_.c_str(), 1);
    ::setenv("ZANTOTMP", tmp_.c_str(), 1);
    ::setenv("HOME", work_.c_str(), 1);
    // An early return here skips Zanto and the finals; the recorded failure still reaches the
    // parent in the verdict.
    if (::chdir(work_.c_str()) != 0) {
        ADD_FAILURE() << "cannot enter " << work_;
        return;
    }
    pal_reset();
    pal_clock_setvirtual(true);
    pal_setscreen(opt_.screen_w, opt_.screen_h);
    pal_setcell(opt_.cell_w, opt_.cell_h);
    pal_setview(this);
    pal_setidlehook([this] { return idle(); });
    // The fork copies whatever earlier tests in this process left in the globals, so they are set
    // back to their initial values before the start.
    win_state = win_state_t{};
    con_setterminal(false);
    paths_state = paths_state_t{};
    init_tempdir();
    // The Results lines come to the driver.
    out_init();
    qtx_setcallback(qtx_results, &zdriver::sink, this);
    std::vector<std::string> words{"zanto"};
    words.insert(words.end(), opt_.args.begin(), opt_.args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    // Ends argv but is not counted in argc: the default options give "zanto", "-q", null and a
    // count of 2. The pointers lead into words, which must not change from here on.
    argv.push_back(nullptr);
    for (auto& f : starts_)
        f();
    status_ = zanto_main(static_cast<int>(words.size()), argv.data());
    // From here a wait inside a final no longer runs steps or counts as the end of the script.
    pal_setidlehook(nullptr);
    for (auto& f : finals_)
        f();
}

int zdriver::sink(void* user, const qtx_line* line, int code)
{
    auto* d = static_cast<zdriver*>(user);
    switch (code) {
    case QTX_SINK_LINE:
        if (line)
            d->results_.emplace_back(qtx_line_text(line));
        // The finished line takes the place of the partial text, which results_text() would
        // otherwise show a second time.
        d->partial_.clear();
        return 0;
    case QTX_SINK_PARTIAL:
        if (line)
            d->partial_ = qtx_line_text(line);
        return 0;
    case QTX_SINK_MORE: return d->opt_.more_waits ? con_getkeymore() : ' ';
    default: return 0;
    }
}

bool zdriver::open_url(const std::string& url)
{
    browsed_.push_back(url);
    return true;
}

void zdriver::request_opened(pal_request&)
{
    // Answered by the steps at the box's idle point.
}

bool zdriver::idle()
{
    pal_request* open = box();
    const pal_hwnd dlg = pal_modaldialog();
    // Noted before the step runs, so a box that first opens during the step is left for the next
    // one to deal with.
    const bool waiting_on_box = open != nullptr || dlg != 0;
    if (next_ < steps_.size()) {
        box_dealt_ = false;
        // Copied, and next_ advanced, before the call: the step may add steps, which can move the
        // vector's elements, and a wait inside it goes on with the following step.
        auto f = steps_[next_++];
        f();
        // A box or dialog that was open when the step began must have been
        // dealt with by it.
        if (waiting_on_box && !box_dealt_) {
            // Asked again, since the step may have closed the box by other means. Reading is not
            // dealing: a step that only calls box_text() fails here unless it also calls
            // keep_box().
            if (pal_request* b = box()) {
                ++own_failures_;
                ADD_FAILURE() << "unexpected box: " << b->caption << ": " << b->text;
                pal_answer(b->id, b->kind == pal_reqkind::msgbox ? pal_msgbox_default(b->type) : 0);
            } else if (const pal_hwnd d = pal_modaldialog()) {
                ++own_failures_;
                ADD_FAILURE() << "unexpected dialog: " << pal_dialogname(d) << " " << pal_getwindowtext(d);
                pal_enddialog(d, IDCANCEL);
            }
        }
        return true;
    }
    // The script has ended while Zanto waits: say so, then end the run.
    ++ended_idles_;
    if (open) {
        ++own_failures_;
        ADD_FAILURE() << "unexpected box: " << open->caption << ": " << open->text;
        pal_answer(open->id, open->kind == pal_reqkind::msgbox ? pal_msgbox_default(open->type) : 0);
        return true;
    }
    if (dlg) {
        ++own_failures_;
        ADD_FAILURE() << "unexpected dialog: " << pal_dialogname(dlg);
        pal_enddialog(dlg, IDCANCEL);
        return true;
    }
    // Reported once, and only if the first idle point after the script has no box or dialog;
    // otherwise that failure has already been reported and the count is past 1.
    if (ended_idles_ == 1) {
        ++own_failures_;
        ADD_FAILURE() << "the script ended while Zanto waits for input";
    }
    // Typing the exit line has not helped for 100 idle points, so the child gives up without a
    // verdict and run() returns -1.
    if (ended_idles_ > 100) {
        std::fprintf(stderr, "the driver cannot end Zanto\n");
        ::_exit(3);
    }
    con_pushstr("exit, clear\r");
    return true;
}

// Only queues the line. Zanto reads it after the step returns, so its effects are to be checked in
// a later step.
void zdriver::submit(const std::string& line) { con_pushstr((line + "\r").c_str()); }

void zdriver::keys(const std::string& bytes)
{
    // As unsigned char, bytes above 127 do not turn into negative key codes.
    for (unsigned char c : bytes)
        con_pushkey(c);
}

pal_request* zdriver::box()
{
    auto open = pal_openrequests();
    return open.empty() ? nullptr : open.back();
}

std::string zdriver::box_text()
{
    pal_request* b = box();
    return b ? b->text : std::string();
}

std::string zdriver::box_caption()
{
    pal_request* b = box();
    return b ? b->caption : std::string();
}

void zdriver::answer(int button)
{
    pal_request* b = box();
    if (!b) {
        ADD_FAILURE() << "no box to answer";
        return;
    }
    EXPECT_TRUE(pal_answer(b->id, button)) << "the box has no button " << button << ": " << b->text;
    // Set even when the button was refused, so idle() does not report the same box again for this
    // step.
    box_dealt_ = true;
}

pal_hwnd zdriver::dialog() { return pal_modaldialog(); }

void zdriver::click(int id)
{
    const pal_hwnd d = pal_modaldialog();
    if (!d) {
        ADD_FAILURE() << "no dialog to click " << id << " in";
        return;
    }
    EXPECT_TRUE(pal_user_clickid(d, id)) << "no enabled control " << id << " in " << pal_dialogname(d);
    box_dealt_ = true;
}

// Holds for the current step only: idle() clears the flag before each one.
void zdriver::keep_box() { box_dealt_ = true; }

void zdriver::post_frame(unsigned msg, pal_wparam wp, pal_lparam lp)
{
    EXPECT_TRUE(pal_postmessage(win_state.frame, msg, wp, lp)) << "no main window";
}

void zdriver::after_ms(unsigned ms, std::function<void()> f)
{
    const std::uintptr_t id = pal_settimer(0, 0, ms, timed_proc);
    // The id exists only once the timer is set, so the function is stored after it, for timed_proc
    // to find.
    timed[id] = std::move(f);
}

std::string zdriver::keyio() { return con_keypeek(); }

const std::vector<std::string>& zdriver::results() { return results_; }

std::string zdriver::results_text()
{
    std::string s;
    // Finished lines "a" and "b" with partial text "c" give "a\nb\nc": only finished lines get a
    // newline.
    for (const auto& l : results_)
        s += l + "\n";
    return s + partial_;
}

std::string zdriver::last_line()
{
    for (auto it = results_.rbegin(); it != results_.rend(); ++it)
        if (!it->empty())
            return *it;
    return {};
}

// Also matches text that the Results window broke at its width ("\n> " continues a
// line), so expectations holding paths do not depend on where the checkout lives.
bool zdriver::results_contain(const std::string& s)
{
    std::string text = results_text();
    if (text.find(s) != std::string::npos)
        return true;
    // Joins broken lines, so "abc\n> def" becomes "abcdef". The unjoined text was searched first,
    // so s may itself contain a break.
    for (std::size_t at; (at = text.find("\n> ")) != std::string::npos;)
        text.erase(at, 3);
    return text.find(s) != std::string::npos;
}

std::string zdriver::clipboard(const char* format)
{
    std::string s;
    if (!pal_openclipboard(0))
        return s;
    pal_getclipboarddata(format, s);
    pal_closeclipboard();
    return s;
}

std::string zdriver::settings_file()
{
    // A file that cannot be opened gives "", just as an empty one does.
    std::ifstream in(cfg_ + "/settings");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string zdriver::setting(const std::string& section, const std::string& name)
{
    // Read through the store itself, pointed at this run's directory.
    const char* old = std::getenv("ZANTO_CONFIG_DIR");
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("ZANTO_CONFIG_DIR", cfg_.c_str(), 1);
    std::string value(5000, '\0');
    const bool found = win_regget(section.c_str(), name.c_str(), nullptr, value.data(), value.size()) != nullptr;
    if (old)
        ::setenv("ZANTO_CONFIG_DIR", saved.c_str(), 1);
    else
        ::unsetenv("ZANTO_CONFIG_DIR");
    // Going through c_str() cuts the 5000-byte buffer at the first null, so "abc" comes back with
    // length 3.
    return found ? std::string(value.c_str()) : std::string();
}

// The test driver: runs a whole Zanto headlessly on the test's thread and
// drives it like a user.
//
// A test lists steps; each runs at the next idle point, where the program
// would otherwise wait (the prompt, --more--, a message box, a dialog's
// loop).  A step types, clicks, answers boxes and dialogs, and reads window
// texts, canvas rows, the keyboard queue, the Results lines, the clipboard
// and the settings file.  At a timed wait (sleep) the virtual clock jumps
// forward, so that waiting costs no real time.  A box or dialog that no step
// deals with fails the test with its text.
//
// Each run is a fresh process: run() forks, the child runs Zanto and the
// steps and ends with the test's verdict, which the parent reports.  So
// every run starts from a clean program state, as a newly started Zanto
// does, with a temporary config directory (ZANTO_CONFIG_DIR), temporary
// directory, home and working directory of its own.
//
//   zdriver d;
//   d.step([&] { d.submit("window stopbox rusure \"Sure?\""); });
//   d.step([&] { EXPECT_EQ(d.box_text(), "Sure?"); d.answer(IDCANCEL); });
//   d.step([&] { d.submit("exit, clear"); });
//   d.run();
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"

class zdriver : public pal_view {
public:
    struct options {
        std::vector<std::string> args{"-q"};  // start-up switches and words
        int screen_w = 1024, screen_h = 768;  // the view's screen
        int cell_w = 8, cell_h = 16;          // the fixed cell
        bool more_waits = false;              // --more-- waits for a key (an idle point)
        int timeout_s = 120;                  // the child is killed after this
        std::string config_dir;               // reuse a config directory (a second run)
    };
    zdriver();
    explicit zdriver(options o);
    ~zdriver() override;

    // ---- The script ----------------------------------------------------------------------
    void step(std::function<void()> f);
    // Runs in the child before Zanto starts (to set timers with after_ms).
    void at_start(std::function<void()> f);
    // Runs in the child after Zanto has ended, before its verdict.
    void finally(std::function<void()> f);
    // Runs Zanto with the steps; returns its exit status (-1 when it did
    // not end).  Failures in the child fail the test.
    int run();

    // ---- What a step does ----------------------------------------------------------------
    // Submits a line as the Command window does: the text and a carriage return.
    void submit(const std::string& line);
    // Pushes raw bytes into the keyboard queue.
    void keys(const std::string& bytes);
    // The innermost open box or common dialog, and its answer.
    pal_request* box();
    std::string box_text();  // "" when none
    std::string box_caption();
    void answer(int button);
    // The innermost modal dialog and a click on one of its controls.
    pal_hwnd dialog();
    void click(int id);
    // This step leaves the open box or dialog open on purpose.
    void keep_box();
    // Posts a message to the main window, e.g. WM_CLOSE.
    void post_frame(unsigned msg, pal_wparam wp = 0, pal_lparam lp = 0);
    // Runs f when the virtual clock has moved ms further (in any wait).
    void after_ms(unsigned ms, std::function<void()> f);

    // ---- What a step reads -----------------------------------------------------------------
    std::string keyio();                         // bytes waiting in the keyboard queue
    const std::vector<std::string>& results();   // finished Results lines so far
    std::string results_text();                  // joined with "\n"
    std::string last_line();                     // the last non-empty Results line
    bool results_contain(const std::string& s);  // also across lines broken at the width
    std::string clipboard(const char* format = PAL_CF_TEXT);
    std::string settings_file();                                               // the settings store's text
    std::string setting(const std::string& section, const std::string& name);  // "" when absent
    std::string config_dir() const { return cfg_; }
    std::string work_dir() const { return work_; }
    int exit_status() const { return status_; }
    // The addresses handed to the browser so far (the driver opens none).
    const std::vector<std::string>& browsed() const { return browsed_; }

private:
    void request_opened(pal_request& req) override;
    bool open_url(const std::string& url) override;
    bool idle();
    static int sink(void* user, const struct qtx_line* line, int code);
    void child_main();

    options opt_;
    std::string root_, cfg_, work_, tmp_;
    bool own_cfg_ = true;
    std::vector<std::function<void()>> steps_;
    std::vector<std::function<void()>> finals_;
    std::vector<std::function<void()>> starts_;
    std::size_t next_ = 0;
    bool box_dealt_ = false;
    int ended_idles_ = 0;
    int own_failures_ = 0;
    std::vector<std::string> results_;
    std::string partial_;
    std::vector<std::string> browsed_;
    int status_ = -1;
};

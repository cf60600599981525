// A clean front end for unit tests: the window layer reset, a settings
// store of the test's own, a visible main window, default settings.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/settings.h"

namespace fetest {

// Gives each test a private directory under ZANTOTMP or /tmp and points ZANTO_CONFIG_DIR into it,
// so settings written by one test don't reach the next. SetUp resets the window layer and the
// global win_state and settings before it creates the frame window; TearDown resets the window
// layer and win_state again, deletes the directory and puts the variable back. The helpers look at
// the settings file directly or read values through win_regget.
inline pal_lresult plain_proc(pal_hwnd h, unsigned m, pal_wparam w, pal_lparam l)
{
    return pal_defwindowproc(h, m, w, l);
}

class FrontendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        const char* base = std::getenv("ZANTOTMP");
        // The process id separates test programs running at once, the counter the tests within
        // one: the second test of process 812 gets /tmp/zfe_812_2.
        dir = std::string(base && *base ? base : "/tmp") + "/zfe_" + std::to_string(::getpid()) + "_" +
              std::to_string(++counter);
        std::filesystem::remove_all(dir);
        const char* old = std::getenv("ZANTO_CONFIG_DIR");
        // Kept apart from the value, so that TearDown can tell a variable that was unset from one
        // set to an empty text.
        had = old != nullptr;
        if (had)
            saved = old;
        ::setenv("ZANTO_CONFIG_DIR", (dir + "/cfg").c_str(), 1);
        pal_reset();
        pal_setview(nullptr);
        pal_setidlehook(nullptr);
        pal_clock_setvirtual(true);
        pal_setscreen(1024, 768);
        pal_setcell(8, 16);
        win_state = win_state_t{};
        win_state.largescreen = true;
        settings = settings_state{};
        // The class is registered once per process, so later tests rely on it outlasting
        // pal_reset.
        static bool registered = false;
        if (!registered) {
            pal_wndclass wc;
            wc.name = "TestFrame";
            wc.proc = plain_proc;
            pal_registerclass(wc);
            registered = true;
        }
        // Must follow the reset of win_state, which would wipe the handle.
        win_state.frame = pal_createwindow(0, "TestFrame", "Plenar Zanto 8.2", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                           50, 820, 570, 0, 0);
    }
    void TearDown() override
    {
        pal_reset();
        win_state = win_state_t{};
        std::filesystem::remove_all(dir);
        if (had)
            ::setenv("ZANTO_CONFIG_DIR", saved.c_str(), 1);
        else
            ::unsetenv("ZANTO_CONFIG_DIR");
    }
    // A missing file reads as "", like an empty one; store_exists tells them apart.
    std::string store_text() const
    {
        std::ifstream in(dir + "/cfg/settings");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool store_exists() const { return std::filesystem::exists(dir + "/cfg/settings"); }
    std::string get(const char* section, const char* name) const
    {
        char buf[5000];
        return win_regget(section, name, nullptr, buf, sizeof buf) ? std::string(buf) : std::string("<none>");
    }
    // Permission bits only: st_mode 0100600 gives 0600. A failed stat gives 0, the same as a file
    // with no permissions.
    static unsigned mode_of(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
    std::string dir, saved;
    bool had = false;
};

}  // namespace fetest

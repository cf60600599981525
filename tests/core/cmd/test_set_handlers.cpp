// Handlers of set keywords whose effects reach outside the settings record:
// the system proxy read by `set httpproxy on, init`, the hooks of later
// subsystems, and the password kept out of every echo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "set_private.h"
#include "zanto/core/class_hooks.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

struct SetRun {
    int rc;
    std::string printed;
};

SetRun set(const char* args)
{
    out_capture cap;
    tok_begin(args);
    const int rc = cmd_set(0);
    return {rc, cap.text()};
}

class SetHandlers : public ::testing::Test {
protected:
    void SetUp() override { saved_ = settings; }
    void TearDown() override
    {
        settings = saved_;
        settings_hooks = settings_hooks_t{};
        cls_hooks.profiling_on = nullptr;
        unsetenv("http_proxy");
    }
    settings_state saved_;
};

TEST_F(SetHandlers, ProxyFromTheEnvironment)
{
    struct {
        const char* env;  // http_proxy, or null when unset
        const char* args;
        bool note;  // the "obtained from operating system" note
        const char* host;
        int port;
    } cases[] = {
        {"http://h.test:3128", "httpproxy on, init", true, "h.test", 3128},
        {"http://h.test:3128/", "httpproxy on", true, "h.test", 3128},  // init is the default without a host
        {"user:pw@p.test:8000", "httpproxy on, init", true, "p.test", 8000},
        {"http://h.test", "httpproxy on, init", false, "", 8080},  // no port: silent
        {"http://h.test:x1", "httpproxy on, init", false, "", 8080},
        {nullptr, "httpproxy on, init", false, "", 8080},
        {"http://h.test:3128", "httpproxy on, noinit", false, "", 8080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        settings.httpproxyhost.clear();
        settings.httpproxyport = 8080;
        settings.httpproxy = false;
        if (c.env)
            setenv("http_proxy", c.env, 1);
        else
            unsetenv("http_proxy");
        const SetRun r = set(c.args);
        EXPECT_EQ(r.rc, 0) << r.printed;
        EXPECT_TRUE(settings.httpproxy);
        EXPECT_EQ(r.printed.find("(httpproxyhost and port obtained from operating system)") != std::string::npos,
                  c.note)
            << r.printed;
        EXPECT_NE(r.printed.find("(set httpproxy preference recorded)"), std::string::npos);
        EXPECT_EQ(settings.httpproxyhost, c.host);
        EXPECT_EQ(settings.httpproxyport, c.port);
    }
    // With a host already set, init is off unless asked for.
    setenv("http_proxy", "http://h.test:3128", 1);
    settings.httpproxyhost = "kept.test";
    EXPECT_EQ(set("httpproxy on").rc, 0);
    EXPECT_EQ(settings.httpproxyhost, "kept.test");
}

int profile_calls = 0;
bool dialog_open = false;

TEST_F(SetHandlers, LaterSubsystemsThroughHooks)
{
    // Without a class system, profiling is only a switch.
    EXPECT_EQ(set("profiling on").rc, 0);
    EXPECT_TRUE(settings.profiling);
    cls_hooks.profiling_on = [] { return ++profile_calls == 1 ? 0 : 950; };
    EXPECT_EQ(set("profiling on").rc, 0);
    EXPECT_EQ(set("profiling off").rc, 0);
    EXPECT_EQ(profile_calls, 1);  // only switching on makes the object
    EXPECT_EQ(set("profiling on").rc, 950);
    EXPECT_EQ(set("profiling on junk").rc, 101);  // the standard parser: nothing may follow

    settings_hooks.dialogs_open = [] { return dialog_open; };
    EXPECT_EQ(set("maxdb 20").rc, 0);
    EXPECT_EQ(settings.maxdb, 20);
    dialog_open = true;
    const SetRun r = set("maxdb 30");
    EXPECT_EQ(r.rc, 110);
    EXPECT_NE(r.printed.find("all dialogs must be cleared before using -set maxdb-; type -discard-"),
              std::string::npos);
    EXPECT_EQ(settings.maxdb, 20);
    dialog_open = false;
}

TEST(PasswordMask, EchoesShowStars)
{
    struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"set httpproxypw abcde", "set httpproxypw *****"},
        {"se httpproxypw  a b", "se httpproxypw  * *"},
        {"capture noisily set httpproxypw \"x y\"", "capture noisily set httpproxypw ** **"},
        {"quietly: set httpproxypw q", "quietly: set httpproxypw *"},
        {"set httpproxyuser abcde", "set httpproxyuser abcde"},
        {"display \"set httpproxypwx\"", "display \"set httpproxypwx\""},
        {"sett httpproxypw a", "sett httpproxypw a"},
    };
    for (const auto& c : cases) {
        std::string t = c.line;
        settings_maskpassword(t);
        EXPECT_EQ(t, c.shown);
    }
    std::string rest = "continued secret\n";
    EXPECT_TRUE(settings_maskpassword(rest, true));
    EXPECT_EQ(rest, "********* ******\n");
}

}  // namespace

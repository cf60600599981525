// Message boxes and the `window` command, through the driver.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/zdriver.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"

namespace {

// What each `window stopbox` line shows and returns.
struct stopbox_case {
    // Given without `capture`, which the test puts in front.
    const char* line;
    std::string text;  // the box's text; "-" for no box
    unsigned type;     // its buttons and icon
    int answer;        // the button the user presses
    const char* rc;    // `_rc` after `capture`
};

TEST(WindowStopbox, KindsTextsAndResults)
{
    // The lines of a box end at the first empty argument, so `a "" c` shows just "a", and a fifth
    // line is dropped. Cancel gives 1, but the stop kinds give 1 even though OK is pressed. `n`
    // and `stopb` are accepted as short forms, while `s` and `st` are refused with 101.
    const std::vector<stopbox_case> cases = {
        {"window stopbox note \"hi\"", "hi", MB_OK | MB_ICONINFORMATION, IDOK, "0"},
        {"window stopbox cont \"go on\"", "go on", MB_OK | MB_ICONINFORMATION, IDOK, "0"},
        {"window stopbox rusure \"Sure?\" \"really\"", "Sure?\r\nreally", MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, "1"},
        {"window stopbox again \"Again?\"", "Again?", MB_OKCANCEL | MB_ICONQUESTION, IDOK, "0"},
        {"window stopbox stop", "", MB_OK | MB_ICONSTOP, IDOK, "1"},
        {"window stopbox ab \"bad\"", "bad", MB_OK | MB_ICONSTOP, IDOK, "1"},
        {"window stopbox n a \"\" c", "a", MB_OK | MB_ICONINFORMATION, IDOK, "0"},
        {"window stopbox note a b c d e", "a\r\nb\r\nc\r\nd", MB_OK | MB_ICONINFORMATION, IDOK, "0"},
        {"window stopbox note \"\"", "", MB_OK | MB_ICONINFORMATION, IDOK, "0"},
        {"window stopbox s", "-", 0, 0, "101"},
        {"window stopbox", "-", 0, 0, "198"},
        {"window", "-", 0, 0, "198"},
        {"window st", "-", 0, 0, "101"},
        {"window stopb note", "", MB_OK | MB_ICONINFORMATION, IDOK, "0"},
    };
    zdriver d;
    for (const auto& c : cases) {
        d.step([&d, c] { d.submit("capture " + std::string(c.line)); });
        // A case marked "-" fails before a box appears, so it gets no answering step; there would
        // be nothing to answer.
        if (c.text != "-") {
            d.step([&d, c] {
                SCOPED_TRACE(c.line);
                ASSERT_NE(d.box(), nullptr);
                EXPECT_EQ(d.box_text(), c.text);
                EXPECT_EQ(d.box_caption(), "Zanto");
                EXPECT_EQ(d.box()->type, c.type);
                d.answer(c.answer);
            });
        }
        d.step([&d] { d.submit("display _rc"); });
        d.step([&d, c] {
            SCOPED_TRACE(c.line);
            EXPECT_EQ(d.last_line(), c.rc) << d.results_text();
        });
    }
    d.step([&d] { d.submit("exit, clear"); });
    EXPECT_EQ(d.run(), 0);
}

TEST(WindowStopbox, LongLinesAreCutWithAWarning)
{
    // One character over the limit: 501 are kept. The cut applies to that line alone, and "short"
    // still follows on its own line.
    const std::string long_text(502, 'x');
    zdriver d;
    d.step([&] { d.submit("window stopbox note \"" + long_text + "\" short"); });
    d.step([&] {
        EXPECT_EQ(d.box_text(), std::string(501, 'x') + "\r\nshort");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("Warning: Message text exceeded maximum length"));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(WindowStopbox, StopEndsADoFileUnlessCaptured)
{
    zdriver d;
    d.step([&] {
        FILE* f = std::fopen((d.work_dir() + "/s.do").c_str(), "w");
        // The second line returns 1 when the box is answered, which ends the do-file before the
        // third line runs.
        std::fputs("display \"before\"\nwindow stopbox stop \"Stop here\"\ndisplay \"after\"\n", f);
        std::fclose(f);
        d.submit("do s.do");
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Stop here");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("before"));
        // The leading newline ties the match to the start of a line, so an echoed `display
        // "after"` would not count as output.
        EXPECT_FALSE(d.results_contain("\nafter"));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(WindowCommand, PushAddsToTheHistory)
{
    zdriver d;
    // The extra blanks after `push` are not part of the stored line, which must appear as
    // "describe, short".
    d.step([&] { d.submit("window push   describe, short"); });
    d.step([&] { d.submit("#review 2"); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("2 describe, short"));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(WindowCommand, BreakRefusedWhileHeldOff)
{
    zdriver d;
    // A Break chosen by the user while `nobreak` runs: a box, and the command goes on.
    d.step([&] {
        // The timer is set before the command is submitted and goes off at 100 ms, well inside the
        // 500 ms sleep, while Break is still held off.
        d.after_ms(100, [] { con_break(); });
        d.submit("nobreak sleep 500");
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Break disallowed at this time");
        EXPECT_EQ(d.box()->type, static_cast<unsigned>(MB_OK | MB_ICONSTOP));
        d.answer(IDOK);
    });
    d.step([&] { d.submit("display _rc"); });
    d.step([&] {
        EXPECT_FALSE(d.results_contain("--Break--"));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(WindowCommand, SleepTakesVirtualTime)
{
    zdriver d;
    std::uint32_t before = 0;
    d.step([&] {
        before = pal_ticks();
        d.submit("sleep 250");
    });
    d.step([&] {
        // The unsigned difference stays right even if the tick counter wraps. The upper bound
        // leaves 50 ms for anything else that moves the clock.
        EXPECT_GE(pal_ticks() - before, 250u);
        EXPECT_LT(pal_ticks() - before, 300u);
        d.submit("exit, clear");
    });
    d.run();
}

// Points at the local driver of the test below, so it is valid only while that test runs.
zdriver* surprised = nullptr;

TEST(WindowCommand, UnexpectedBoxFailsTheTest)
{
    zdriver d;
    surprised = &d;
    d.step([&] { d.submit("window stopbox note \"surprise\""); });
    d.step([&] { d.submit("exit, clear"); });  // does not answer the box
    // Passes only if the run reports exactly one non-fatal failure containing this text; a run
    // without failures makes the test fail.
    EXPECT_NONFATAL_FAILURE(surprised->run(), "the driver's run failed");
}

}  // namespace

// The print API: quiet levels, class colours, Break return, repeat and echo.
#include <gtest/gtest.h>

#include <cstdio>

#include "zanto/platform/break.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"

namespace {

// Each test sets the global quiet level and print class, prints through the out_ calls, and
// compares what an out_capture collected with the text expected to pass the gate. An
// out_classguard declared ahead of the capture puts class and level back when the scope ends, so
// one case does not colour the next. The pending Break in break_rc is shared state too, but the
// tests that set it clear it by hand.
struct quiet_case {
    int level;
    int cls;
    bool shown;
};

TEST(PrintApi, QuietLevelsGateEachClass)
{
    // The class-by-level table: class c shows when c >= level.
    const quiet_case cases[] = {
        {0, 0, true}, {1, 0, false}, {1, 1, true}, {2, 1, false}, {2, 2, true},  {3, 2, false}, {3, 3, true},
        {3, 4, true}, {4, 3, false}, {4, 4, true}, {5, 4, false}, {5, 3, false}, {0, 4, true},
    };
    // Guard and capture are made anew for each row, so the captured text belongs to that row
    // alone.
    for (const auto& c : cases) {
        out_classguard guard;
        out_capture cap;
        out_quiet = static_cast<unsigned char>(c.level);
        out_class = static_cast<unsigned char>(c.cls);
        out_text("abc");
        out_nl();
        // The newline is gated like the text: at level 2 class 1 both are dropped and the capture
        // is empty, while class 2 gives "abc\n".
        EXPECT_EQ(cap.text(), c.shown ? "abc\n" : "") << "level " << c.level << " class " << c.cls;
    }
}

// The return value does not depend on whether anything was shown: class 0 is below levels 3 and 5,
// so out_text prints nothing there and still returns 1.
TEST(PrintApi, EveryPrintReturnsPendingBreak)
{
    out_classguard guard;
    out_capture cap;
    for (int level : {0, 3, 5}) {
        out_quiet = static_cast<unsigned char>(level);
        out_class = 0;
        break_rc = 1;
        EXPECT_EQ(out_text("x"), 1);
        EXPECT_EQ(out_qtx("x"), 1);
        EXPECT_EQ(out_nl(), 1);
        EXPECT_EQ(out_err("e"), 1);
        EXPECT_EQ(out_repeat('-', 3), 1);
        // Clearing break_rc proves the 1 came from it, and also keeps a pending Break from leaking
        // into later tests, since the guard restores only class and level.
        break_rc = 0;
        EXPECT_EQ(out_text("x"), 0);
    }
}

TEST(PrintApi, CaptureShowsNothingEvenErrors)
{
    out_classguard guard;
    out_capture cap;
    out_quiet = OUT_CAPTURE;
    out_err("bad\n");
    out_class = OUT_COMMAND;
    out_text("cmd\n");
    EXPECT_EQ(cap.text(), "");
}

TEST(PrintApi, QuietlyShowsErrorsAndCommands)
{
    out_classguard guard;
    out_capture cap;
    out_quiet = OUT_QUIETLY;
    out_class = OUT_RESULT;
    out_text("result\n");
    // This class holds only until out_err, which leaves OUT_ERROR in force.
    out_class = OUT_TEXT;
    out_text("text\n");
    out_err("error\n");
    out_echo("echo\n");
    EXPECT_EQ(cap.text(), "error\necho\n");
}

// The class set by out_err is sticky: the following out_text prints as an error, on the same line
// as "a".
TEST(PrintApi, ErrLeavesClassAtError)
{
    out_classguard guard;
    out_capture cap;
    out_class = OUT_RESULT;
    out_err("a");
    EXPECT_EQ(out_class, OUT_ERROR);
    out_text("b\n");
    EXPECT_EQ(cap.text(), "ab\n");
}

// These two differ from the other prints: when suppressed they return 0 even with a Break pending,
// so a caller cannot learn of the Break from them.
TEST(PrintApi, PromptAndEchoReturnZeroWhenSuppressed)
{
    out_classguard guard;
    out_capture cap;
    out_quiet = OUT_CAPTURE;
    break_rc = 1;
    EXPECT_EQ(out_prompt(". "), 0);
    EXPECT_EQ(out_echo("x"), 0);
    break_rc = 0;
}

TEST(PrintApi, RepeatCounts)
{
    struct rcase {
        int n;
        size_t len;
    };
    // Zero and negative counts print nothing.
    const rcase cases[] = {{0, 0}, {-3, 0}, {1, 1}, {509, 509}, {510, 510}};
    for (const auto& c : cases) {
        out_capture cap(255);
        out_repeat('x', c.n);
        std::string t = cap.text();
        size_t count = 0;
        for (char ch : t)
            count += ch == 'x';
        // Only the x characters are counted, so line breaks or other marks in the capture do not
        // disturb the result.
        EXPECT_EQ(count, c.len) << c.n;
    }
}

// out_text passes braces through as they are, while out_qtx reads them as markup and leaves only
// "x".
TEST(PrintApi, PlainTextShowsBraces)
{
    out_capture cap;
    out_text("a{b}c\n");
    out_qtx("{bf:x}\n");
    EXPECT_EQ(cap.text(), "a{b}c\nx\n");
}

// Each class-taking print of the kit: gated by the class it is given (under
// quietly only the error class shows), and that class stays in force after.
TEST(PrintApi, KitPrintsInTheClassGiven)
{
    struct kit_case {
        const char* name;
        // A plain function pointer, so the lambdas below must stay without captures.
        int (*print)(unsigned char cls);
        const char* shown;
    };
    const kit_case cases[] = {
        {"textin", [](unsigned char c) { return out_textin(c, "t{x}"); }, "t{x}"},
        {"qtxin", [](unsigned char c) { return out_qtxin(c, "{bf:q}"); }, "q"},
        {"markupin", [](unsigned char c) { return out_markupin(c, "{bf:m}"); }, "m"},
        {"nlin", [](unsigned char c) { return out_nlin(c); }, "\n"},
        {"spacesin", [](unsigned char c) { return out_spacesin(c, 3); }, "   "},
        {"fmtbufin",
         [](unsigned char c) {
             // out_fmtbufin prints what the shared out_buf holds, so the buffer is filled directly
             // before the call.
             std::snprintf(out_buf, sizeof out_buf, "%s", "buf");
             return out_fmtbufin(c);
         },
         "buf"},
        {"applyclass", [](unsigned char c) { return out_applyclass(c); }, ""},
        {"flushin", [](unsigned char c) { return out_flushin(c); }, ""},
    };
    for (const auto& k : cases) {
        for (unsigned char cls : {OUT_RESULT, OUT_TEXT, OUT_ERROR}) {
            out_classguard guard;
            out_capture cap;
            out_quiet = OUT_QUIETLY;
            // The starting class is chosen to give the opposite outcome, so a print that ignored
            // its argument would show text where none is expected, or the reverse.
            out_class = cls == OUT_ERROR ? OUT_RESULT : OUT_ERROR;
            EXPECT_EQ(k.print(cls), 0) << k.name;
            EXPECT_EQ(out_class, cls) << k.name;
            EXPECT_EQ(cap.text(), cls == OUT_ERROR ? k.shown : "") << k.name << " class " << int(cls);
        }
    }
}

// Unlike out_err, these calls restore the class they found. They return the code passed in, and
// print under quietly although the class in force is OUT_TEXT.
TEST(PrintApi, KitErrorCallsPutTheClassBack)
{
    out_classguard guard;
    out_capture cap;
    out_quiet = OUT_QUIETLY;
    out_class = OUT_TEXT;
    EXPECT_EQ(out_errline("plain {x}\n", 198), 198);
    EXPECT_EQ(out_class, OUT_TEXT);
    EXPECT_EQ(out_errqtx("{bf:marked}\n", 459), 459);
    EXPECT_EQ(out_class, OUT_TEXT);
    // Without a code: the pending Break comes back.
    EXPECT_EQ(out_errline("no code\n"), 0);
    EXPECT_EQ(out_class, OUT_TEXT);
    EXPECT_EQ(cap.text(), "plain {x}\nmarked\nno code\n");
}

TEST(PrintApi, ClassGuardsSetAndPutBack)
{
    // The outer guard finally undoes the OUT_QUIETLY that out_classkeep leaves behind.
    out_classguard outer;
    out_class = OUT_RESULT;
    out_quiet = 0;
    {
        out_classguard g(OUT_ERROR);
        EXPECT_EQ(out_class, OUT_ERROR);
        out_quiet = OUT_QUIETLY;
    }
    // out_classguard puts back both the class and the quiet level.
    EXPECT_EQ(out_class, OUT_RESULT);
    EXPECT_EQ(out_quiet, 0);
    {
        out_classkeep k(OUT_COMMAND);
        EXPECT_EQ(out_class, OUT_COMMAND);
        out_quiet = OUT_QUIETLY;
    }
    // out_classkeep puts back the class alone.
    EXPECT_EQ(out_class, OUT_RESULT);
    EXPECT_EQ(out_quiet, OUT_QUIETLY);
    {
        // Without an argument the class is only remembered, so the change to OUT_TEXT2 ends with
        // the block.
        out_classkeep k;
        out_class = OUT_TEXT2;
    }
    EXPECT_EQ(out_class, OUT_RESULT);
}

TEST(PrintApi, StatusTexts)
{
    out_status("hello");
    EXPECT_EQ(out_state.status, "hello");
    out_statusadd("");
    EXPECT_EQ(out_state.status, "hello");
    // out_statusadd puts no separator in; the blank is part of the argument.
    out_statusadd(" world");
    EXPECT_EQ(out_state.status, "hello world");
    out_status("");
    EXPECT_EQ(out_state.status, "");
}

}  // namespace

// The PROGRAM statements that reach outside the dialog: `zanto` runs the
// command built so far through the dispatcher, `stopbox` and `repfile` ask
// the user through message boxes.
#include <cstdio>
#include <string>
#include <vector>

#include "dlg_fixture.h"
#include "zanto/platform/break.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

// Each test gets a new fixture, so the box texts and the chosen button of one test do not reach
// the next.
class ZantoStatementTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // From here on message boxes go to view_, which records their texts and answers with its
        // button.
        pal_setview(&view_);
    }
    void TearDown() override
    {
        // Detached while view_ still exists, as only its address was handed over.
        pal_setview(nullptr);
        // Reset here and not in the tests, because a failed ASSERT leaves a test before its last
        // lines.
        interp_state.busy = false;
        interp_state.batch = false;
        DialogTest::TearDown();
    }
    box_view view_;
};

TEST_F(ZantoStatementTest, RunsTheCommandAndKeepsItsReturnCode)
{
    outcome o = run({"put \"display 1+1\"", "zanto", "if _rc {", "put \"failed\"", "}", "put \"after\""});
    EXPECT_EQ(o.rc, 0);
    // Just "after", not "display 1+1after": the run uses up the command built so far.
    EXPECT_EQ(o.cmd, "after");
    EXPECT_EQ(o.printed, "2\n");
    o = run({"put \"error 459\"", "zanto", "if _rc {", "put \"failed\"", "}"});
    // The failure of the inner command goes to _rc alone; the program itself still ends with 0 and
    // can branch on it.
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.cmd, "failed");
    // The options and the xi prefix are part of the command run.
    o = run({"put \"display\"", "beginoptions", "put \"x\"", "zanto", "put \"rest\""});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.cmd, "rest");
    o = run({"zanto two words"});
    EXPECT_EQ(o.rc, 9002);
}

TEST_F(ZantoStatementTest, StateIsRestoredAroundTheCommand)
{
    const std::string text = "outer words";
    std::snprintf(interp_state.line, interp_state.line_cap, "%s", text.c_str());
    tok_begin(interp_state.line);
    // Takes "outer", so the tokenizer stands in the middle of the line. After the inner command
    // the next token must be "words".
    tok_next(tok_delims_std);
    cls_setcurrent(main_);
    out_class = OUT_TEXT2;
    const outcome o = run({"put \"error 1\"", "zanto"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_STREQ(tok_next(tok_delims_std), "words");
    EXPECT_STREQ(interp_state.line, "outer words");
    EXPECT_EQ(cls_current(), main_);
    EXPECT_EQ(out_class, OUT_TEXT2);
    EXPECT_FALSE(interp_state.busy);
    EXPECT_EQ(dlgprog_nest, 0);
    // A Break that stops the command: the same, and _rc sees it.
    break_rc = 1;
    const outcome b = run({"put \"display 1\"", "zanto", "if _rc {", "put \"broken\"", "}"});
    // The Break flag is global and TearDown does not touch it, so it is cleared before any check.
    brk_clear();
    EXPECT_EQ(b.rc, 0);
    EXPECT_EQ(b.cmd, "broken");
    EXPECT_STREQ(interp_state.line, "outer words");
    EXPECT_EQ(cls_current(), main_);
    EXPECT_EQ(out_class, OUT_TEXT2);
    EXPECT_FALSE(interp_state.busy);
    out_class = OUT_RESULT;
    cls_clearcurrent();
}

TEST_F(ZantoStatementTest, RefusedWhileBusy)
{
    interp_state.busy = true;
    const outcome o = run({"put \"display 3\"", "zanto"});
    EXPECT_EQ(o.rc, 9023);
    EXPECT_EQ(o.printed, "");
    // ASSERT, because texts[0] below needs one entry.
    ASSERT_EQ(view_.texts.size(), 1u);
    EXPECT_EQ(view_.texts[0], "You can't do that right now.\r\nZanto is busy.  Wait until Zanto\r\n"
                              "is through with the current command.");
}

TEST_F(ZantoStatementTest, StopBoxes)
{
    struct box_case {
        const char* line;
        int button;
        int rc;
    };
    // The button decides only for rusure: OK gives 0, Cancel 9998. A stop box gives 9998 even when
    // answered with OK, and a missing or unknown kind is refused with 9002.
    const box_case cases[] = {
        {"stopbox stop \"Bad\"", IDOK, 9998},
        {"stopbox note \"Fine\"", IDOK, 0},
        {"stopbox rusure \"Sure?\"", IDOK, 0},
        {"stopbox rusure \"Sure?\"", IDCANCEL, 9998},
        {"stopbox", IDOK, 9002},
        {"stopbox bogus \"x\"", IDOK, 9002},
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(c.line);
        view_.button = c.button;
        EXPECT_EQ(run({c.line}).rc, c.rc);
    }
    // In batch mode nothing is shown.
    interp_state.batch = true;
    // Drops the texts left by the loop, so that the empty check below speaks of the batch run
    // alone.
    view_.texts.clear();
    const outcome o = run({"stopbox note \"Fine\""});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.printed, "request ignored due to batch mode\n");
    EXPECT_TRUE(view_.texts.empty());
}

TEST_F(ZantoStatementTest, RepfileAsksBeforeReplacing)
{
    // A destructor removes the file even when an ASSERT ends the test early.
    struct remove_guard {
        ~remove_guard() { std::remove("exists.dta"); }
    } cleanup;
    std::FILE* f = std::fopen("exists.dta", "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const cls_h b = ctl("file", "d_browse", "exists");
    // The control holds "exists"; with this default extension the name looked for becomes
    // "exists.dta".
    cls_setmemberstr(b, "defext", "dta");
    ctl("other", "d_browse", "nosuchfile.dta");
    view_.button = IDCANCEL;
    outcome o = run({"repfile main.other main.file"});
    EXPECT_EQ(o.rc, 9022);
    // main.other comes first but names no existing file, so it brings no box. The Cancel is blamed
    // on the control whose file was asked about.
    EXPECT_EQ(o.blamed, "main.file");
    ASSERT_EQ(view_.texts.size(), 1u);
    EXPECT_EQ(view_.texts[0], "exists.dta already exists.\r\nDo you want to replace it?");
    view_.button = IDOK;
    o = run({"repfile main.file"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(run({"repfile"}).rc, 9015);
}

}  // namespace

// Markup logs, text logs, failed log writes, and --more-- paging.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "render_helper.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/platform/break.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"

namespace {

namespace fs = std::filesystem;

// A log file opened for writing, removed at the end with its folder (when
// no other log of the test is left in it).
struct temp_log {
    std::string path;
    // Negative when the open failed; the destructor then skips the close.
    int fd;
    explicit temp_log(const std::string& name)
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        fs::path dir = fs::temp_directory_path() / ("zanto_outtest_" + std::to_string(plat_getpid()));
        fs::create_directories(dir);
        path = (dir / name).string();
        fd = plat_open(path.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
    }
    ~temp_log()
    {
        // Closed before the removal below, since Windows may refuse to delete a file that is still
        // open.
        if (fd >= 0)
            plat_close(fd);
        // With an error code, remove reports failure instead of throwing, which a destructor must
        // not do.
        std::error_code ec;
        fs::remove(path, ec);
        // Removing a folder that still holds files fails and is ignored, so the last log to go
        // takes the folder with it.
        fs::remove(fs::path(path).parent_path(), ec);
    }
    std::string contents() const
    {
        // Binary mode keeps CR LF pairs as written, which the tests compare byte for byte.
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST(QtxLogs, MarkupLogRecordsMarkupWithCrLf)
{
    // Declared before the renderer and so destroyed after it, which keeps the descriptor open
    // while the renderer is torn down.
    temp_log log("m1.qtx");
    ASSERT_GE(log.fd, 0);
    renderer r;
    // False means success, and action 1 adds the descriptor to the set.
    ASSERT_FALSE(qtx_markuplog(r.ctx, log.fd, 1));
    r.write("abc\n");
    // Only the newline that ends a write is logged as CR LF; the one inside stays a bare LF.
    r.write("a\nb\n");
    // Braces in plain text are logged as character directives, so reading the log back as markup
    // shows them literally.
    qtx_writeplain(r.ctx, "x{y}z\n");
    // Log output is buffered, so the file is complete only after a flush.
    qtx_flush(r.ctx);
    const std::string header = "{qtx}\n{txt}{sf}{ul off}";
    EXPECT_EQ(log.contents(), header + "abc\r\n" + "a\nb\r\n" + "x{c -(}y{c )-}z\r\n");
}

TEST(QtxLogs, HeaderReflectsStyleAndMode)
{
    struct hcase {
        std::string before;
        std::string header;
    };
    // The header spells out class, font and underline even when they have their defaults. A mode
    // other than line mode adds its own directive and a newline.
    const hcase cases[] = {
        {"{res}{bf}", "{qtx}\n{res}{bf}{ul off}"},
        {"{err}{it}{ul on}", "{qtx}\n{err}{it}{ul on}"},
        {"{cmd}", "{qtx}\n{err}{sf}{ul off}"},  // class 7 has no header directive
        {"{com}", "{qtx}\n{com}{sf}{ul off}"},
        {"{p 4 8 2}", "{qtx}\n{txt}{sf}{ul off}{p 4 8 2}\n"},
        {"{asis}\n", "{qtx}\n{txt}{sf}{ul off}{asis}\n"},
        {"{s6hlp}\n", "{qtx}\n{txt}{sf}{ul off}{s6hlp}\n"},
    };
    for (const auto& c : cases) {
        temp_log log("h.qtx");
        renderer r;
        // Written before the log is attached, so the markup itself is not logged and only its
        // effect shows up in the header.
        r.write(c.before);
        ASSERT_FALSE(qtx_markuplog(r.ctx, log.fd, 1));
        qtx_flush(r.ctx);
        EXPECT_EQ(log.contents(), c.header) << c.before;
    }
}

TEST(QtxLogs, RemovingAppendsHeader)
{
    temp_log log("rm.qtx");
    renderer r;
    qtx_markuplog(r.ctx, log.fd, 1);
    r.write("x\n{res}");
    // Action 2 removes the log and first appends a header with the style now in force, here {res}.
    EXPECT_FALSE(qtx_markuplog(r.ctx, log.fd, 2));
    EXPECT_TRUE(qtx_markuplog(r.ctx, log.fd, 2));  // no longer in the set
    r.write("not logged\n");
    qtx_flush(r.ctx);
    EXPECT_EQ(log.contents(), "{qtx}\n{txt}{sf}{ul off}x\n{res}{qtx}\n{res}{sf}{ul off}");
}

TEST(QtxLogs, SendHeaderOnlyOutsideLineMode)
{
    temp_log log("sh.qtx");
    renderer r;
    qtx_markuplog(r.ctx, log.fd, 1);
    // Brings the opening header into the file, so that the comparisons below see only what
    // qtx_sendheader adds.
    qtx_flush(r.ctx);
    const std::string head = log.contents();
    qtx_sendheader(r.ctx);  // line mode, nothing held: nothing written
    qtx_flush(r.ctx);
    EXPECT_EQ(log.contents(), head);
    // {p} leaves line mode and the word is held in the unfinished paragraph, so this time the call
    // has something to end.
    r.write("{p}word");
    qtx_sendheader(r.ctx);
    qtx_flush(r.ctx);
    EXPECT_EQ(qtx_getmode(r.ctx), QTX_MODE_LINE);
    EXPECT_EQ(log.contents(), head + "{p}word{qtx}\r\n");
    ASSERT_EQ(r.lines.size(), 2u);  // the paragraph ends as at a blank line
    EXPECT_EQ(r.lines[0].text, "word");
    EXPECT_EQ(r.lines[1].text, "");
}

TEST(QtxLogs, ComStyleSwitchesToCommandLook)
{
    renderer r;
    r.write("{res}{bf}{ul on}");
    qtx_comstyle(r.ctx);
    r.write("cmd\n");
    // Compared for equality, so bold and underline must be gone as well as the result class.
    EXPECT_EQ(r.lines.at(0).style_at(0), QTX_INPUT);
}

TEST(QtxLogs, SixthLogRefusedFirstFiveWork)
{
    std::vector<std::unique_ptr<temp_log>> logs;
    renderer r;
    for (int i = 0; i < 6; ++i)
        logs.push_back(std::make_unique<temp_log>("t" + std::to_string(i) + ".log"));
    // Five text logs fit. The sixth call returns true and its file must stay empty.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(qtx_textlog(r.ctx, logs[i]->fd, 1));
    EXPECT_TRUE(qtx_textlog(r.ctx, logs[5]->fd, 1));
    EXPECT_FALSE(qtx_textlog(r.ctx, logs[0]->fd, 1));  // already there: no change, success
    r.write("{c TLC}{hline 3}{c TRC}\n");
    // A text log receives finished lines only, so this must not appear in it even after the flush.
    r.write("partial");
    qtx_flush(r.ctx);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(logs[i]->contents(), "+---+\r\n");
    EXPECT_EQ(logs[5]->contents(), "");
    std::vector<std::unique_ptr<temp_log>> mlogs;
    for (int i = 0; i < 6; ++i)
        mlogs.push_back(std::make_unique<temp_log>("m" + std::to_string(i) + ".qtx"));
    // Markup logs have their own limit of five: all of these are accepted while five text logs are
    // still attached.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(qtx_markuplog(r.ctx, mlogs[i]->fd, 1));
    EXPECT_TRUE(qtx_markuplog(r.ctx, mlogs[5]->fd, 1));
}

TEST(QtxLogs, CloseWithoutSinkStillWritesBuffers)
{
    temp_log log("c.log");
    qtx_context* ctx = qtx_create();
    qtx_textlog(ctx, log.fd, 1);
    qtx_write(ctx, "one\n", 4);
    // There was no sink and no flush, so closing the context has to write the buffer itself.
    qtx_close(ctx);
    EXPECT_EQ(log.contents(), "one\r\n");
}

TEST(QtxLogs, BufferWritesThrough512Bytes)
{
    temp_log log("big.log");
    renderer r(255);
    qtx_textlog(r.ctx, log.fd, 1);
    std::string expect;
    // Forty lines of 52 bytes make 2080, several times 512. Since 52 does not divide 512, a full
    // buffer ends in the middle of a line, and the changing letters would expose a lost or
    // repeated piece.
    for (int i = 0; i < 40; ++i) {
        std::string line(50, static_cast<char>('a' + i % 26));
        r.write(line + "\n");
        expect += line + "\r\n";
    }
    qtx_flush(r.ctx);
    EXPECT_EQ(log.contents(), expect);
}

TEST(QtxLogs, FailedWriteIsReportedAndOtherLogKeepsGoing)
{
    // This Linux device opens normally but fails each write for lack of space.
    int full = plat_open("/dev/full", PLAT_WRONLY);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    temp_log good("good.log");
    out_classguard guard;
    out_capture cap;
    qtx_textlog(cap.context(), full, 1);
    qtx_textlog(cap.context(), good.fd, 1);
    out_class = OUT_RESULT;
    out_text("hello\n");
    out_flush();
    // The first call reports the failure and clears it, so the second returns false.
    EXPECT_TRUE(qtx_logfailed());
    EXPECT_FALSE(qtx_logfailed());
    out_text("more\n");
    out_flush();
    std::string shown = cap.text();
    EXPECT_NE(shown.find("error writing log file"), std::string::npos) << shown;
    // Equal first and last positions mean the message appears once, although more text was written
    // after the failure.
    EXPECT_EQ(shown.find("error writing log file"), shown.rfind("error writing log file"));  // once
    std::string logged = good.contents();
    EXPECT_NE(logged.find("hello\r\n"), std::string::npos);
    EXPECT_NE(logged.find("more\r\n"), std::string::npos);
    // The error message is ordinary output too, so the working log records it.
    EXPECT_NE(logged.find("error writing log file"), std::string::npos);
    qtx_textlog(cap.context(), full, 3);
    qtx_textlog(cap.context(), good.fd, 3);
    plat_close(full);
}

// ---- Paging -------------------------------------------------------------------

struct break_guard {
    ~break_guard()
    {
        // Break state is global; a quit left set here would reach the tests that follow.
        break_rc = 0;
        break_held = 0;
    }
};

TEST(QtxPaging, PromptAfterPageLength)
{
    struct pcase {
        int pagelen;
        bool more_on;
        // Keys that answer the prompts, in order.
        std::vector<int> keys;
        int lines;
        // Number of lines shown at the moment of each prompt.
        std::vector<int> prompts_after;
    };
    // In the third case the space answers the prompt at 5, and a new page of five leads to the one
    // at 10. With l and then a space, the prompt at 5 gives one line, the one at 6 a full page,
    // hence 11.
    const pcase cases[] = {
        {0, true, {}, 30, {}},
        {5, false, {}, 30, {}},
        {5, true, {' '}, 12, {5, 10}},
        {5, true, {13, 13}, 8, {5, 6, 7}},      // Enter: one more line each
        {5, true, {'l', ' '}, 12, {5, 6, 11}},  // l as Enter, then a page
        {5, true, {'b'}, 10, {5, 10}},          // any other key: a new page
    };
    for (const auto& c : cases) {
        break_guard bg;
        renderer r;
        qtx_setpagelen(r.ctx, c.pagelen);
        qtx_setmoreon(r.ctx, c.more_on);
        r.keys = c.keys;
        for (int i = 0; i < c.lines; ++i)
            r.write("line\n");
        EXPECT_EQ(r.more_after, c.prompts_after) << c.pagelen;
        EXPECT_EQ(break_rc, 0);
    }
}

TEST(QtxPaging, PromptRecordIsPreRendered)
{
    // This has to exist before qtx_prompt_record is called.
    renderer first;  // the prompt is made by the first creation
    const qtx_line* p = qtx_prompt_record();
    ASSERT_NE(p, nullptr);
    std::string t = qtx_line_text(p);
    EXPECT_EQ(t, "--more--");
    std::uint8_t st = 0;
    qtx_styleat(qtx_line_runs(p), 0, &st);
    EXPECT_TRUE(st & QTX_LINEDRAW);
    const unsigned char* e = nullptr;
    EXPECT_EQ(qtx_linkat(qtx_line_links(p), 0, &e), 0);
    int kind = 0;
    qtx_linktext(e, &kind);
    EXPECT_EQ(kind, QTX_LK_CLEARMORE);
}

TEST(QtxPaging, QuitKeySetsBreak)
{
    break_guard bg;
    out_classguard guard;
    out_capture cap;
    renderer r;
    qtx_setpagelen(r.ctx, 5);
    r.keys = {'q'};
    qtx_context* saved = qtx_current;
    // out_text writes to the current context, so r takes its place here. It is put back before r
    // goes out of scope.
    qtx_current = r.ctx;
    int rc = 0;
    // rc keeps the result of the last call only. The fifth line fills the page, so the 1 comes
    // from the call that met the quit key.
    for (int i = 0; i < 5; ++i)
        rc = out_text("line\n");
    qtx_current = saved;
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(break_rc, 1);
    EXPECT_EQ(r.more_after, std::vector<int>{5});
}

TEST(QtxPaging, QuitWhileBreakHeldIsDeferred)
{
    break_guard bg;
    // With breaks disallowed, the quit key must set break_held and leave break_rc alone.
    bool prev = con_setbreakable(false);
    renderer r;
    qtx_setpagelen(r.ctx, 2);
    r.keys = {3};  // Ctrl-C
    r.write("a\nb\n");
    EXPECT_EQ(break_rc, 0);
    EXPECT_EQ(break_held, 1);
    // Cleared before breaks are allowed again, so no held break is pending at that point.
    break_held = 0;
    con_setbreakable(prev);
}

TEST(QtxPaging, PromptAndEchoClearTheCounter)
{
    renderer r;
    qtx_setpagelen(r.ctx, 3);
    out_classguard guard;
    qtx_context* saved = qtx_current;
    qtx_current = r.ctx;
    // Four lines of text exceed the page length of 3, but the prompt and echo between them restart
    // the count, so neither pair reaches it.
    out_text("a\nb\n");
    out_prompt(". ");
    out_echo("cmd\n");
    out_text("c\nd\n");
    qtx_current = saved;
    EXPECT_EQ(r.more_calls, 0);
}

TEST(QtxPaging, EmitLineCountsAndLogs)
{
    temp_log log("emit.log");
    renderer src;
    // Supplies a finished record from another context, so the lines below reach r without going
    // through its markup.
    src.write("{hline 3}\n");
    renderer r;
    qtx_textlog(r.ctx, log.fd, 1);
    qtx_setpagelen(r.ctx, 2);
    r.keys = {'x', 'y'};
    // The flag decides whether the line goes to the logs; both lines count toward the page. The
    // first returns 0 because no prompt came, and the second fills the page and returns the key
    // read.
    EXPECT_EQ(qtx_emitline(r.ctx, src.lines.at(0).line(), true), 0);
    EXPECT_EQ(qtx_emitline(r.ctx, src.lines.at(0).line(), false), 'x');
    qtx_flush(r.ctx);
    EXPECT_EQ(log.contents(), "---\r\n");
    EXPECT_EQ(r.lines.size(), 2u);
}

}  // namespace

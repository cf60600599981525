// The box routines: kinds, results and the joining of lines.
#include "frontend_fixture.h"
#include "zanto/platform/clipboard.h"

using namespace fetest;

namespace {

// Answers from inside request_opened, so a box returns without anyone at the screen. The button is
// read at that moment, which lets one installed view serve a whole table of cases.
class answering_view : public pal_view {
public:
    int button = IDOK;
    void request_opened(pal_request& r) override { pal_answer(r.id, button); }
};

TEST_F(FrontendTest, BoxKindsAndResults)
{
    answering_view v;
    pal_setview(&v);
    struct kind_case {
        unsigned kind;
        int button;
        int result;
        unsigned type;
    };
    // The result depends on the kind as well as the button: OK gives 1 for kinds 0 and 4 but 0 for
    // kinds 1, 2 and 3.
    const std::vector<kind_case> cases = {
        {0, IDOK, 1, MB_OK | MB_ICONSTOP},
        {4, IDOK, 1, MB_OK | MB_ICONSTOP},
        {1, IDOK, 0, MB_OK | MB_ICONINFORMATION},
        {2, IDOK, 0, MB_OK | MB_ICONINFORMATION},
        {3, IDOK, 0, MB_OKCANCEL | MB_ICONQUESTION},
        {3, IDCANCEL, 1, MB_OKCANCEL | MB_ICONQUESTION},
        {5, IDCANCEL, 1, MB_OKCANCEL | MB_ICONQUESTION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        v.button = c.button;
        // Emptied for each case so that the size of 1 below counts this box alone.
        pal_transcript_clear();
        EXPECT_EQ(win_msgbox(c.kind, "text"), c.result);
        ASSERT_EQ(pal_transcript().size(), 1u);
        EXPECT_EQ(pal_transcript()[0].type, c.type);
        EXPECT_EQ(pal_transcript()[0].caption, "Zanto");
    }
    // Any other kind shows nothing.
    pal_transcript_clear();
    EXPECT_EQ(win_msgbox(6, "text"), 2);
    EXPECT_TRUE(pal_transcript().empty());
    // The view is a local, so the pointer to it is dropped before it goes out of scope.
    pal_setview(nullptr);
}

TEST(MessageBoxText, LinesJoinWhileEachIsNotEmpty)
{
    EXPECT_EQ(win_msgboxtext("a", "b", "c", "d"), "a\r\nb\r\nc\r\nd");
    // An empty line after the first ends the text, so "c" and "d" are lost here. The first line is
    // exempt: when empty it still gets its line break.
    EXPECT_EQ(win_msgboxtext("a", "", "c", "d"), "a");
    EXPECT_EQ(win_msgboxtext("a", "b", "", "d"), "a\r\nb");
    EXPECT_EQ(win_msgboxtext("", "b", "", ""), "\r\nb");
    // In full this would be 3 * 700 + 3 * 2 + 1 = 2107 characters, so 2023 shows that long text is
    // cut.
    EXPECT_EQ(
        win_msgboxtext(std::string(700, 'x').c_str(), std::string(700, 'y').c_str(), std::string(700, 'z').c_str(), "w")
            .size(),
        2023u);
}

}  // namespace

namespace {

TEST_F(FrontendTest, ConsoleBoxesTakeTheirDefaultWithoutATerminal)
{
    // A batch run never waits for an answer: the box is printed and the
    // default button taken.
    con_installview(true);
    EXPECT_EQ(win_msgbox(3, "Continue?"), 0);
    EXPECT_EQ(win_msgbox(0, "stopped"), 1);
    ASSERT_EQ(pal_transcript().size(), 2u);
    EXPECT_EQ(pal_transcript()[0].result, IDOK);
    // MB_DEFBUTTON2 makes No the default, so an unattended run declines this question.
    EXPECT_EQ(pal_messagebox(0, "Exit Zanto...\nAre you sure?", "Close Zanto", MB_YESNO | MB_DEFBUTTON2), IDNO);
    pal_setview(nullptr);
    pal_setidlehook(nullptr);
}

}  // namespace

namespace {

TEST_F(FrontendTest, TheLowerLayersClipboardIsTheWindowLayers)
{
    con_installpumps();
    // What a view put on the clipboard is what the paste stream reads.
    ASSERT_TRUE(pal_openclipboard(0));
    pal_emptyclipboard();
    pal_setclipboarddata(PAL_CF_TEXT, "1\t2\n");
    pal_setclipboarddata("HTML Format", "<b>x</b>");
    pal_closeclipboard();
    ASSERT_TRUE(dedit_clipopen(CLIP_TEXT));
    char buf[16] = {};
    // The count is the four characters without a terminator; the zeroed buffer supplies the one
    // that the string comparison needs.
    EXPECT_EQ(dedit_clipread(buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "1\t2\n");
    dedit_clipclose();
    // And text put by the program reaches the window layer.
    clip_settext("a,b");
    std::string s;
    pal_openclipboard(0);
    EXPECT_TRUE(pal_getclipboarddata(PAL_CF_TEXT, s));
    // Putting text replaces the whole clipboard, so the HTML stored earlier is gone too.
    EXPECT_FALSE(pal_isclipboardformatavailable("HTML Format"));
    pal_closeclipboard();
    EXPECT_EQ(s, "a,b");
    clip_clear();
    EXPECT_FALSE(dedit_clipopen(CLIP_TEXT));
    // The hooks are globals and would otherwise carry over into later tests.
    clip_hooks = {};
    frontend_hooks = {};
    con_waitfd_hook = nullptr;
}

}  // namespace

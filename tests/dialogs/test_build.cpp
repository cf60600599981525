// Building and opening dialogs: the `_dialog` command, the dialog object and
// its members, the open-dialog table with `maxdb`, showing through the
// window hook (a test double) with the backup copy, the predict map and the
// debug listing.
#include "dlg_file_fixture.h"
#include "zanto/lang/results.h"

namespace {

// The window layer's stand-in: gives the object a window handle.
int g_windows = 0;
bool g_refuse = false;
int fake_window(cls_h dialog)
{
    if (g_refuse)
        return 1;
    const pal_hwnd h = static_cast<pal_hwnd>(1000 + ++g_windows);
    return cls_setmemberblob(dialog, "hwnd", &h, sizeof h);
}
int g_destroyed = 0;
void fake_destroy(cls_h, pal_hwnd) { ++g_destroyed; }

class BuildTest : public DialogFileTest {
protected:
    void SetUp() override
    {
        DialogFileTest::SetUp();
        g_windows = 0;
        g_destroyed = 0;
        g_refuse = false;
        dlg("t", "DIALOG main, label(First) tabtitle(One)\nBEGIN\nTEXT t1 10 10 100 ., label(Hello)\nEND\n");
    }
    void TearDown() override
    {
        res_e_clear();
        DialogFileTest::TearDown();
    }
};

TEST_F(BuildTest, CommandForms)
{
    dlg("r", "OK ok1\nCANCEL can1\nHELP hlp1, view(help regress)\n"
             "DIALOG main\nBEGIN\nEDIT dv 10 10 100 .\nLISTBOX lb 10 30 100 50, contents(choices)\nEND\n"
             "SCRIPT init\nBEGIN\nmain.dv.disable\nEND\nLIST choices\nBEGIN\nfirst\nsecond\nEND\n"
             "PROGRAM command\nBEGIN\nput \"regress \" main.dv\nEND\n");
    ASSERT_EQ(dialog("create r").rc, 0);
    EXPECT_EQ(str("r_dlg.rsrcname"), "r_dlg");
    EXPECT_EQ(str("r_dlg.rsrcfname"), "r");
    EXPECT_EQ(dbl("r_dlg.version"), 820);
    EXPECT_EQ(str("r_dlg.btnok"), "ok1");
    EXPECT_EQ(str("r_dlg.ok1.label"), "OK");
    EXPECT_EQ(str("r_dlg.hlp1.uaction"), "help regress");
    EXPECT_EQ(str("r_dlg.btnsubmit"), "<none>");
    EXPECT_EQ(str("r_dlg.init[1]"), "main.dv.disable");
    EXPECT_EQ(str("r_dlg.choices[2]"), "second");
    EXPECT_EQ(str("r_dlg.main.lb.contents"), "choices");
    const void* pos = cls_getblob(obj("r_dlg.pos"));
    ASSERT_NE(pos, nullptr);
    std::int32_t p[4];
    std::memcpy(p, pos, sizeof p);
    EXPECT_EQ(p[2], 300);
    EXPECT_TRUE(dlgtab_has("r_dlg"));
    // The built PROGRAM runs in the run time.
    std::string out, blamed;
    ASSERT_EQ(cls_setstr(cls_member(obj("r_dlg.main.dv"), "value"), "y"), 0);
    EXPECT_EQ(dlg_subprogram(obj("r_dlg"), "command", out, blamed), 0);
    EXPECT_EQ(out, "regress y");

    // A second build of an object without a window finds its blocks there.
    EXPECT_EQ(dialog("create r").rc, 110);
    EXPECT_FALSE(obj("r_dlg"));
    EXPECT_FALSE(dlgtab_has("r_dlg"));

    ASSERT_EQ(dialog("create t myt").rc, 0);
    EXPECT_TRUE(obj("myt"));
    EXPECT_FALSE(obj("t_dlg"));
    struct form_case {
        const char* args;
        int rc;
        const char* printed;
    };
    const form_case forms[] = {
        {"run t", 111, ""},
        {"open t", 198, ""},
        {"run myt extra", 101, ""},
        {"create ../t", 198, "invalid name"},
        {"create", 198, "nothing found where name expected"},
        {"create t, nodebug", 0, ""},
        {"create t, verbose", 198, "option verbose not allowed"},
        {"show t extra", 101, ""},
        {"create absent", 601, ""},
        {"create predict", 301, "last estimates not found"},
    };
    for (const form_case& f : forms) {
        const result r = dialog(f.args);
        EXPECT_EQ(r.rc, f.rc) << f.args;
        EXPECT_NE(r.printed.find(f.printed), std::string::npos) << f.args << ": " << r.printed;
    }
}

TEST_F(BuildTest, DebugListing)
{
    const result r = dialog("create t, debug");
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.printed, "resource t_dlg, from t\n"
                         "    position: 10 20 300 200\n"
                         "    defck: 0\n"
                         "    version: 820\n"
                         "numdialogs: 1\n"
                         "dialog 0: main\n"
                         "    label:       First\n"
                         "    tabtitle: One\n"
                         "    numcontrols: 1\n"
                         "text t1\n"
                         "    position:    10 10 100 40000\n"
                         "    label:       Hello\n"
                         "    error:       \n"
                         "    alignment:   left\n"
                         "\n"
                         "numscripts: 0\n"
                         "numlists: 0\n"
                         "numpgms: 0\n");
    // Sources show as written; the listing comes before a failing build.
    dlg("l", "DIALOG main\nBEGIN\nRADIO r1 1 2 3 4\nLISTBOX lb 1 2 3 4, contents(mat)\nEDIT r1 1 1 1 1\nEND\n"
             "LIST items\nBEGIN\n\"a b\"\nEND\n");
    const result l = dialog("create l, debug");
    EXPECT_NE(l.rc, 0);
    EXPECT_NE(l.printed.find("    loc:         2\n"), std::string::npos) << l.printed;
    EXPECT_NE(l.printed.find("listbox    lb\n"), std::string::npos);
    EXPECT_NE(l.printed.find("    contents:    mat\n"), std::string::npos);
    EXPECT_NE(l.printed.find("    onselchangelist: \n"), std::string::npos);
    EXPECT_NE(l.printed.find("list 0: items\n    numitems: 1\n    BEGIN\n    a b\n    END\n\n"), std::string::npos)
        << l.printed;
}

TEST_F(BuildTest, OpenDialogTable)
{
    settings.maxdb = 5;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(dialog("create t d" + std::to_string(i)).rc, 0);
    EXPECT_EQ(dlgtab_count(), 5);
    // A sixth releases the oldest dialog without a window.
    ASSERT_EQ(dialog("create t d5").rc, 0);
    EXPECT_EQ(dlgtab_count(), 5);
    EXPECT_FALSE(obj("d0"));
    EXPECT_FALSE(dlgtab_has("d0"));
    EXPECT_TRUE(obj("d5"));
    // Recording a name again keeps the count.
    dlgtab_add("d5");
    EXPECT_EQ(dlgtab_count(), 5);

    // `set maxdb` while dialogs are recorded; `discard` empties the table.
    out_capture cap(255);
    EXPECT_EQ(exec("set maxdb 10"), 110);
    EXPECT_EQ(exec("set maxdb 4"), 198);
    cap.text();
    EXPECT_EQ(exec("discard"), 0);
    EXPECT_EQ(dlgtab_count(), 0);
    EXPECT_EQ(exec("set maxdb 10"), 0);
    EXPECT_EQ(settings.maxdb, 10);
    settings.maxdb = 5;

    // Five shown dialogs refuse a sixth; reopening one of them is allowed.
    dlg_hooks.create_window = fake_window;
    dlg_hooks.destroy_window = fake_destroy;
    for (int i = 0; i < 5; ++i) {
        dlg("s" + std::to_string(i), "DIALOG main\nBEGIN\nEND\n");
        ASSERT_EQ(dialog("show s" + std::to_string(i)).rc, 0) << i;
    }
    EXPECT_EQ(dlgtab_countshown(), 5);
    dlg("s5", "DIALOG main\nBEGIN\nEND\n");
    const result refused = dialog("create s5");
    EXPECT_EQ(refused.rc, 1000);
    EXPECT_EQ(refused.printed, "too many dialogs; see help maxdb.\n");
    EXPECT_FALSE(obj("s5_dlg"));
    EXPECT_EQ(dialog("show s2").rc, 0);
    // The menus' entry shows the box instead.
    view_.texts.clear();
    EXPECT_EQ(dlg_invoke("s5"), 1000);
    ASSERT_EQ(view_.texts.size(), 1u);
    EXPECT_NE(view_.texts[0].find("Too many dialogs are already up."), std::string::npos);
    EXPECT_EQ(exec("discard"), 0);
    EXPECT_EQ(g_destroyed, 5);
}

TEST_F(BuildTest, NothingToEvict)
{
    // The objects of the recorded dialogs went behind the table's back: the
    // new dialog is refused after the box and released, and the table stays
    // within maxdb.
    settings.maxdb = 5;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "d" + std::to_string(i);
        ASSERT_EQ(dialog("create t " + name).rc, 0);
        ASSERT_EQ(cls_dropbyname(name.c_str(), false), 0);
    }
    view_.texts.clear();
    EXPECT_EQ(dialog("create t d5").rc, 1000);
    ASSERT_EQ(view_.texts.size(), 1u);
    EXPECT_NE(view_.texts[0].find("This error box should never appear."), std::string::npos);
    EXPECT_FALSE(obj("d5"));
    EXPECT_FALSE(dlgtab_has("d5"));
    EXPECT_EQ(dlgtab_count(), 5);
}

TEST_F(BuildTest, ShowKeepsABackupCopy)
{
    dlg_hooks.create_window = fake_window;
    dlg("bk", "OK ok1\nDIALOG main\nBEGIN\nCHECKBOX c1 1 1 1 1\nEDIT e1 1 1 1 1\nEND\n");
    ASSERT_EQ(dialog("create bk").rc, 0);
    ASSERT_EQ(cls_setdbl(cls_member(obj("bk_dlg.main.c1"), "value"), 1), 0);
    ASSERT_EQ(cls_setstr(cls_member(obj("bk_dlg.main.e1"), "value"), "typed"), 0);
    ASSERT_EQ(dialog("run bk_dlg").rc, 0);
    EXPECT_EQ(str("bk_dlg.CLSRNAME"), "bk_dlg");
    EXPECT_EQ(str("bk_dlg.CLSBCK"), "_dlg__0");
    EXPECT_EQ(dbl("_dlg__0.main.c1.value"), 1);
    EXPECT_EQ(str("_dlg__0.main.e1.value"), "typed");
    EXPECT_TRUE(obj("_dlg__0.ok1"));
    EXPECT_NE(obj("_dlg__0.main"), obj("bk_dlg.main"));
    // The copy holds instances only: the texts of the controls stay behind.
    EXPECT_FALSE(obj("_dlg__0.main.c1.label"));
    // A second show only brings the window forward.
    ASSERT_EQ(dialog("run bk_dlg").rc, 0);
    EXPECT_EQ(g_windows, 1);
    EXPECT_FALSE(obj("_dlg__1"));
    // An object with a window is not built again (said under `set debug`).
    ASSERT_EQ(dialog("create bk").rc, 0);
    settings.debug = true;
    const result again = dialog("create bk");
    settings.debug = false;
    EXPECT_EQ(again.rc, 0);
    EXPECT_NE(again.printed.find("Dialog bk_dlg is already on the screen; no action taken\n"), std::string::npos)
        << again.printed;
    EXPECT_EQ(dialog("show bk").rc, 0);
    EXPECT_EQ(g_windows, 1);

    // A window that cannot be made takes the dialog out of the table.
    g_refuse = true;
    ASSERT_EQ(dialog("show t").rc, 0);
    EXPECT_FALSE(obj("t_dlg"));
    EXPECT_FALSE(dlgtab_has("t_dlg"));

    // Without a window layer the object stays built; batch runs say so.
    dlg_hooks.create_window = nullptr;
    interp_state.batch = true;
    const result b = dialog("show t");
    interp_state.batch = false;
    EXPECT_EQ(b.rc, 0);
    EXPECT_EQ(b.printed, "request ignored due to batch mode\n");
    EXPECT_TRUE(obj("t_dlg"));
    EXPECT_EQ(str("t_dlg.CLSRNAME"), "t_dlg");

    std::string name;
    ASSERT_TRUE(dlg_freebackname(name));
    EXPECT_EQ(name, "_dlg__1");
}

TEST_F(BuildTest, NoFreeBackupName)
{
    // Every backup name up to 100000 taken: the window is made, no copy,
    // and CLSBCK stays empty.
    for (int i = 0; i <= 100000; ++i) {
        cls_h h = 0;
        ASSERT_EQ(cls_newdbl(&h, ("_dlg__" + std::to_string(i)).c_str(), 0), 0);
    }
    std::string name;
    EXPECT_FALSE(dlg_freebackname(name));
    dlg_hooks.create_window = fake_window;
    ASSERT_EQ(dialog("show t").rc, 0);
    EXPECT_EQ(g_windows, 1);
    EXPECT_EQ(str("t_dlg.CLSBCK"), "");
    EXPECT_EQ(str("t_dlg.CLSRNAME"), "t_dlg");
}

TEST_F(BuildTest, PredictDialogs)
{
    struct predict_case {
        const char* cmd;
        const char* cmd2;
        const char* predict;
        const char* dialog;
    };
    const predict_case cases[] = {
        {"eivreg", "", "", "cnsreg_p"},
        {"cnsreg", "", "x_p", "cnsreg_p"},
        {"xtintreg", "", "", "xttobit_p"},
        {"regress", "", "regres_p", "regres_p"},
        {"weibull", "streg", "llogis_p", "streg2_p"},
        {"weibull", "streg", "weibhet_gp", "streghet1_p"},
        {"weibull", "streg", "mine_p", "mine_p"},
        {"weibull", "Streg", "llogis_p", "llogis_p"},
        {"Cnsreg", "", "", ""},
    };
    for (const predict_case& c : cases) {
        res_e_clear();
        ASSERT_EQ(res_e_macro("cmd", c.cmd), 0);
        if (*c.cmd2) {
            ASSERT_EQ(res_e_macro("cmd2", c.cmd2), 0);
        }
        if (*c.predict) {
            ASSERT_EQ(res_e_macro("predict", c.predict), 0);
        }
        std::string name;
        EXPECT_EQ(dlg_predictname(name), *c.dialog != '\0') << c.cmd;
        EXPECT_EQ(name, c.dialog) << c.cmd;
    }
    res_e_clear();
    ASSERT_EQ(res_e_macro("cmd", "eivreg"), 0);
    dlg("cnsreg_p", "DIALOG main\nBEGIN\nEND\n");
    ASSERT_EQ(dialog("create predict").rc, 0);
    EXPECT_EQ(str("cnsreg_p_dlg.rsrcfname"), "cnsreg_p");
    res_e_clear();
    view_.texts.clear();
    EXPECT_EQ(dlg_invoke("predict"), 301);
    ASSERT_EQ(view_.texts.size(), 1u);
    EXPECT_NE(view_.texts[0].find("Unable to invoke predict dialog;"), std::string::npos);

    // The menus report what dlg_invoke has not reported already.
    view_.texts.clear();
    const int rc = dlg_invoke("absent");
    EXPECT_EQ(rc, 601);
    dlg_invokeerror(rc, "absent");
    dlg_invokeerror(301, "predict");
    dlg_invokeerror(1000, "absent");
    ASSERT_EQ(view_.texts.size(), 1u);
    EXPECT_NE(view_.texts[0].find("Unable to invoke absent dialog"), std::string::npos);
    EXPECT_NE(view_.texts[0].find("(error 601)"), std::string::npos);
    EXPECT_EQ(dlg_invoke("../x"), 198);
}

}  // namespace

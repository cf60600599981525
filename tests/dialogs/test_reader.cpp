// The dialog-file reader: VERSION and its systems, positions and DEFINE,
// INCLUDE, the standard buttons, SCRIPT/LIST/PROGRAM blocks and the limits
// and codes of the failure table; and a fuzz run over mutated files.
#include <random>

#include "dlg_file_fixture.h"

namespace {

using ReaderTest = DialogFileTest;

TEST_F(ReaderTest, VersionStatement)
{
    // The version is kept as a whole number, a hundred times the one written. A box text of
    // nullptr means that no message box may appear.
    struct version_case {
        const char* line;
        int rc;
        int version;
        const char* box;
    };
    // One decimal is accepted, so 8.2 becomes 820, and 8.21 is refused with 9 like the
    // out-of-range 10 and 0.5. The keyword must be in capitals and come first, otherwise the
    // status is 198. If systems are listed, WINDOWS has to be among them, in any place; UNIX alone
    // is refused with a box.
    const version_case cases[] = {
        {"VERSION 8.2", 0, 820, nullptr},
        {"VERSION 8", 0, 800, nullptr},
        {"VERSION 8.", 0, 800, nullptr},
        {"VERSION 1", 0, 100, nullptr},
        {"VERSION 8.21", 9, 0, nullptr},
        {"VERSION 10", 9, 0, nullptr},
        {"VERSION 0.5", 9, 0, nullptr},
        {"VERSION 8.x", 9, 0, nullptr},
        {"VERSION", 198, 0, nullptr},
        {"version 8", 198, 0, nullptr},
        {"POSITION 1 1 1 1", 198, 0, nullptr},
        {"VERSION 8 UNIX WINDOWS", 0, 800, nullptr},
        {"VERSION 8 WINDOWS UNIX", 0, 800, nullptr},
        {"VERSION 8 UNIX", 198, 0, "dialog not appropriate for current operating system"},
        {"VERSION 8 LINUX", 198, 0, "VERSION: LINUX invalid operating system"},
    };
    for (const version_case& c : cases) {
        // The view collects box texts across parses, so they are cleared for the count of exactly
        // one below to belong to this case.
        view_.texts.clear();
        // The third argument replaces the usual head of the file, which lets the case put its own
        // line where VERSION belongs.
        dlg("v", "", std::string(c.line) + "\nPOSITION 1 2 3 4\n");
        dlg_parse p;
        EXPECT_EQ(parse(p, "v"), c.rc) << c.line;
        if (c.rc == 0) {
            EXPECT_EQ(p.version, c.version) << c.line;
        }
        if (c.box) {
            ASSERT_EQ(view_.texts.size(), 1u) << c.line;
            EXPECT_NE(view_.texts[0].find(c.box), std::string::npos) << view_.texts[0];
        } else {
            EXPECT_TRUE(view_.texts.empty()) << c.line;
        }
    }
    // The diagnostics show only under `set debug`; the codes are the same.
    dlg("v", "", "VERSION 9.5\nPOSITION 1 2 3 4\n");
    dlg_parse quiet;
    EXPECT_EQ(parse(quiet, "v"), 9);
    EXPECT_EQ(printed_, "");
    // The same file is parsed again with diagnostics on: the status stays 9, and now the reason
    // and the offending line, marked with "- ", are printed.
    settings.debug = true;
    dlg_parse loud;
    EXPECT_EQ(parse(loud, "v"), 9);
    EXPECT_NE(printed_.find("VERSION 9.5 not supported"), std::string::npos) << printed_;
    EXPECT_NE(printed_.find("- VERSION 9.5"), std::string::npos) << printed_;
}

TEST_F(ReaderTest, PositionsAndDefines)
{
    // A dot stands for a default and is stored as 40000, "@" repeats the last value of the same
    // column, and a signed number is added to it. So t1 has y = 40000 + 20 = 40020, and t2 has x =
    // 40000 - 5 = 39995 and height 40000 - 3 = 39997.
    dlg("p", "DIALOG main\nBEGIN\nTEXT t1 @ +20 . .\nTEXT t2 -5 @ 7 -3\nEND\n", "VERSION 8\nPOSITION . . 400 300\n");
    dlg_parse p;
    ASSERT_EQ(parse(p, "p"), 0);
    EXPECT_EQ(p.pos, (std::array<int, 4>{40000, 40000, 400, 300}));
    ASSERT_EQ(p.dialogs.size(), 1u);
    // Uses at(), which throws if the control is missing, where plain indexing would read past the
    // end.
    const dlgf_control& t1 = p.dialogs[0].controls.at(0);
    EXPECT_EQ(t1.x, 40000);
    EXPECT_EQ(t1.y, 40020);
    EXPECT_EQ(t1.cx, 40000);
    const dlgf_control& t2 = p.dialogs[0].controls.at(1);
    EXPECT_EQ(t2.x, 39995);
    EXPECT_EQ(t2.y, 40020);
    EXPECT_EQ(t2.cy, 39997);
    // The last position outlives the file.
    EXPECT_EQ(dlgf_lastpos(), (std::array<int, 4>{39995, 40020, 7, 39997}));

    // The names resolve in order of definition: w is 120, POSITION uses it as the width, @cx then
    // gives w2 = 120 and @ysi gives h = 200, and w3 copies w2. Inside the block @y is still the 10
    // from POSITION, so the control ends up at 0 10 120 200.
    dlg("d", "DEFINE w2 @cx\nDEFINE h @ysi\nDEFINE w3 w2\nDIALOG main\nBEGIN\nDEFINE y2 @y\nTEXT t 0 y2 w3 h\nEND\n",
        "VERSION 8\nDEFINE w 120\nPOSITION 10 10 w 200\n");
    dlg_parse d;
    ASSERT_EQ(parse(d, "d"), 0);
    EXPECT_EQ(d.pos[2], 120);
    const dlgf_control& t = d.dialogs.at(0).controls.at(0);
    EXPECT_EQ(t.y, 10);
    EXPECT_EQ(t.cx, 120);
    EXPECT_EQ(t.cy, 200);

    struct bad_case {
        const char* body;
        int rc;
    };
    // A missing or malformed number and a name starting with a digit give 198, a second POSITION
    // 110, an extra operand 101, and a file without any POSITION 100.
    const bad_case bad[] = {
        {"POSITION 1 2 3\n", 198},
        {"POSITION 1 2 3 x\n", 198},
        {"POSITION 1 2 3 4\nPOSITION 1 2 3 4\n", 110},
        {"POSITION 1 2 3 4\nDEFINE 1x 4\n", 198},
        {"POSITION 1 2 3 4\nDEFINE a 4 5\n", 101},
        {"DIALOG main\nBEGIN\nEND\n", 100},
    };
    for (const bad_case& c : bad) {
        dlg("b", c.body, "VERSION 8\n");
        dlg_parse b;
        EXPECT_EQ(parse(b, "b"), c.rc) << c.body;
        if (c.rc == 100) {
            EXPECT_EQ(printed_, "position information required\n");
        }
        // A failed parse must hand back no dialogs. The last case matters most here, as its DIALOG
        // block is complete and the missing position is what fails the file.
        EXPECT_TRUE(b.dialogs.empty());
    }
}

TEST_F(ReaderTest, IncludedFiles)
{
    // A DIALOG block may end in the file it includes.
    write("tail.idlg", "TEXT u 0 0 1 1\nEND\nPROGRAM command\nBEGIN\nput \"x\"\n");
    // The PROGRAM block that tail opens is closed here, in another included file. Blocks therefore
    // belong to the whole stream of lines, not to a single file.
    write("more.idlg", "put \"y\"\nEND\n");
    dlg("inc", "DIALOG main\nBEGIN\nTEXT t 0 0 1 1\nINCLUDE tail\nINCLUDE more\n");
    dlg_parse p;
    ASSERT_EQ(parse(p, "inc"), 0);
    ASSERT_EQ(p.dialogs.size(), 1u);
    EXPECT_EQ(p.dialogs[0].controls.size(), 2u);
    ASSERT_EQ(p.pgms.size(), 1u);
    // The lines of the program come from both files, in the order in which they were included.
    EXPECT_EQ(p.pgms[0].lines, (std::vector<std::string>{"put \"x\"", "put \"y\""}));

    // Ten open files: the dialog file and nine nested includes; the tenth
    // INCLUDE fails.
    for (int i = 1; i <= 10; ++i)
        write("n" + std::to_string(i) + ".idlg", "INCLUDE n" + std::to_string(i + 1) + "\n");
    // Counting the dialog file, n1 to n9 make ten open files, and the INCLUDE in n9 is the one
    // that fails. n10 does exist, so the status 1000 comes from the limit and not from a missing
    // file.
    dlg("deep", "INCLUDE n1\n");
    dlg_parse deep;
    EXPECT_EQ(parse(deep, "deep"), 1000);
    EXPECT_EQ(printed_, "system limit exceeded - see manual\n");

    struct name_case {
        const char* line;
        int rc;
        const char* printed;
    };
    const name_case names[] = {
        {"INCLUDE ../x\n", 198, "invalid name"},
        {"INCLUDE\n", 198, "nothing found where name expected"},
        {"INCLUDE tail more\n", 101, ""},
        {"INCLUDE absent\n", 601, ""},
    };
    for (const name_case& c : names) {
        dlg("nm", c.line);
        dlg_parse n;
        EXPECT_EQ(parse(n, "nm"), c.rc) << c.line;
        // An empty expected text is found in any string, so for those cases the status is the real
        // check.
        EXPECT_NE(printed_.find(c.printed), std::string::npos) << printed_;
    }
    // A missing dialog file gives the same status, 601, as a missing include.
    dlg_parse none;
    EXPECT_EQ(parse(none, "nosuchdialog"), 601);
}

TEST_F(ReaderTest, Blocks)
{
    // One script line at the limit and one just over it. The shorter one is written with two
    // blanks on either side and must still be accepted, so the length is measured without them.
    const std::string s150(150, 'a'), s151(151, 'a');
    dlg("blk", "SCRIPT s1\nBEGIN\n  " + s150 +
                   "  \nscript two\nEND trailing words\n"
                   "LIST l1\nBEGIN\n\"quoted item\"\n`\"compound\"'\nplain item\nEND\n"
                   "* a comment\n\n"
                   "PROGRAM p1\nBEGIN\n  if x {\nEND\n"
                   "SCRIPT open\nBEGIN\nnever ended\n");
    dlg_parse p;
    ASSERT_EQ(parse(p, "blk"), 0);
    ASSERT_EQ(p.scripts.size(), 1u);  // the open block is dropped
    // The line "script two" is kept as text, not taken for a new block, and END closes the block
    // even with words behind it.
    EXPECT_EQ(p.scripts[0].lines, (std::vector<std::string>{s150, "script two"}));
    ASSERT_EQ(p.lists.size(), 1u);
    // Plain and compound quotes around an item are removed; an item without quotes is taken as it
    // stands.
    EXPECT_EQ(p.lists[0].lines, (std::vector<std::string>{"quoted item", "compound", "plain item"}));
    ASSERT_EQ(p.pgms.size(), 1u);
    EXPECT_EQ(p.pgms[0].lines, (std::vector<std::string>{"if x {"}));

    std::string many;
    for (int i = 0; i < 101; ++i)
        many += "line\n";
    struct bad_case {
        std::string body;
        int rc;
    };
    // Lines that are too long give 1004, and the length differs by block: 151 characters fail in a
    // SCRIPT, 81 in a LIST and 601 in a PROGRAM. Too many lines give 1001. Words left over after a
    // complete statement give 101, and what cannot be read as a statement gives 198.
    const bad_case bad[] = {
        {"SCRIPT s\nBEGIN\n" + s151 + "\nEND\n", 1004},
        {"LIST l\nBEGIN\n\"" + std::string(81, 'b') + "\"\nEND\n", 1004},
        {"PROGRAM p\nBEGIN\n" + std::string(601, 'c') + "\nEND\n", 1004},
        {"SCRIPT s\nBEGIN\n" + many + "END\n", 1001},
        {"SCRIPT s\nBEGIN x\n", 101},
        {"SCRIPT s\nBEGINS\n", 198},
        {"SCRIPT s t\n", 101},
        {"SCRIPT 9s\n", 198},
        {"FOO\n", 198},
        {"begin\n", 198},
    };
    for (const bad_case& c : bad) {
        dlg("bad", c.body);
        dlg_parse b;
        // The message shows the first 40 characters, which keeps the bodies with hundreds of
        // characters readable.
        EXPECT_EQ(parse(b, "bad"), c.rc) << c.body.substr(0, 40);
        EXPECT_TRUE(b.scripts.empty() && b.lists.empty() && b.pgms.empty());
    }
    // A 16th DIALOG and a 201st control.
    std::string pages;
    for (int i = 0; i < 16; ++i)
        pages += "DIALOG d" + std::to_string(i) + "\nBEGIN\nEND\n";
    dlg("pages", pages);
    dlg_parse pg;
    EXPECT_EQ(parse(pg, "pages"), 1001);
    std::string controls = "DIALOG main\nBEGIN\n";
    // The names run from t0 to t200 and are all different, so the failure comes from the count and
    // not from a repeated name.
    for (int i = 0; i < 201; ++i)
        controls += "TEXT t" + std::to_string(i) + " 0 0 1 1\n";
    dlg("ctls", controls + "END\n");
    dlg_parse ct;
    EXPECT_EQ(parse(ct, "ctls"), 1001);
}

TEST_F(ReaderTest, StandardButtons)
{
    // The file sets some options and leaves out others, so the checks cover both the defaults and
    // the values that replace them. An empty label() counts as left out: the OK button still gets
    // "OK".
    dlg("btn", "OK ok1, label()\nCANCEL can1\nSUBMIT sub1, label(Go on) uaction(program run) target(cmdwin)\n"
               "RESET res1\nHELP hlp1\n");
    dlg_parse p;
    ASSERT_EQ(parse(p, "btn"), 0);
    const dlgf_button& ok = p.buttons[DLGF_OK];
    EXPECT_EQ(ok.name, "ok1");
    EXPECT_EQ(ok.label, "OK");
    EXPECT_EQ(ok.uaction, "command");
    EXPECT_EQ(ok.target, "zanto");
    EXPECT_EQ(p.buttons[DLGF_CANCEL].label, "Cancel");
    // CANCEL has no action by default, unlike OK, which runs the program "command", and RESET and
    // HELP, which have actions of their own.
    EXPECT_EQ(p.buttons[DLGF_CANCEL].uaction, "");
    EXPECT_EQ(p.buttons[DLGF_SUBMIT].label, "Go on");
    EXPECT_EQ(p.buttons[DLGF_SUBMIT].uaction, "program run");
    EXPECT_EQ(p.buttons[DLGF_SUBMIT].target, "cmdwin");
    EXPECT_EQ(p.buttons[DLGF_RESET].label, "RESET");
    EXPECT_EQ(p.buttons[DLGF_RESET].uaction, "reset");
    EXPECT_EQ(p.buttons[DLGF_HELP].label, "HELP");
    EXPECT_EQ(p.buttons[DLGF_HELP].uaction, "help contents");
    EXPECT_EQ(p.buttons[DLGF_HELP].target, "");

    struct bad_case {
        const char* body;
        int rc;
        const char* printed;
    };
    // A button may appear once, and options are checked per button: view() is refused for OK and
    // target() for HELP. The last label is refused for its length.
    const bad_case bad[] = {
        {"OK a\nOK b\n", 110, ""},
        {"OK\n", 198, ""},
        {"OK a, view(x)\n", 198, "option view() not allowed"},
        {"HELP h, target(x)\n", 198, "option target() not allowed"},
        {"OK a, label("
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "012345678901234567890123456789x)\n",
         198, "option label() incorrectly specified"},
    };
    for (const bad_case& c : bad) {
        dlg("bb", c.body);
        dlg_parse b;
        EXPECT_EQ(parse(b, "bb"), c.rc) << c.body;
        EXPECT_NE(printed_.find(c.printed), std::string::npos) << printed_;
    }
}

// Mutated dialog files never crash the reader or the build, and every
// failure leaves the table and the class store as they were.
TEST_F(ReaderTest, FuzzMutatedFiles)
{
    // A valid file with several block and control types is the starting point, so that the edits
    // reach beyond the first statements into options, positions and block ends.
    const std::string base = "VERSION 8.2\nPOSITION . . 400 300\nDEFINE w 100\nOK ok1\nHELP h1, view(help x)\n"
                             "DIALOG main, title(\"A title\") tabtitle(Main)\nBEGIN\n"
                             "TEXT t1 10 10 w ., right\nEDIT e1 @ +20 . ., max(10) label(Name)\n"
                             "CHECKBOX c1 @ +20 . ., clickon(script s1) default(1)\n"
                             "LISTBOX lb 10 80 100 60, contents(mat) values(v)\n"
                             "COMBOBOX cb @ +70 100 ., contents(l1) dropdown append\n"
                             "SPINNER sp 10 200 50 ., min(1) max(10)\nRADIO r1 10 230 90 ., first\n"
                             "END\nSCRIPT s1\nBEGIN\nmain.e1.disable\nEND\n"
                             "LIST l1\nBEGIN\none\n\"two words\"\nEND\nPROGRAM command\nBEGIN\nput \"x\"\nEND\n";
    // The quotes, brackets and the newline matter most: one such character can leave an option
    // open or split a statement in two.
    const std::string alphabet = " .,@+-()\"`'\n*ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
    // The number of rounds is fixed and the generator's output is defined by the standard, so the
    // same 300 texts are made on each run and a failure can be repeated.
    std::mt19937 gen(20261214);
    for (int round = 0; round < 300; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(gen() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = gen() % text.size();
            switch (gen() % 4) {
            // Erasing near the end is fine: the count is cut off at the end of the string.
            case 0: text.erase(at, 1 + gen() % 8); break;
            case 1: text.insert(at, 1, alphabet[gen() % alphabet.size()]); break;
            case 2: text[at] = alphabet[gen() % alphabet.size()]; break;
            default: {
                // Copies 1 to 20 characters from one place to another, which can repeat names or
                // break statements apart. substr returns a copy, so the text can be inserted into
                // itself.
                const std::size_t from = gen() % text.size();
                text.insert(at, text.substr(from, 1 + gen() % 20));
            }
            }
            // An erase can remove the whole text, and the next edit would then take a remainder by
            // a size of 0, which is undefined.
            if (text.empty())
                text = "\n";
        }
        write("fz.dlg", text);
        // Goes through the create command and not just the parser, so a file that parses but
        // cannot be built is covered as well.
        const result r = dialog("create fz");
        if (r.rc == 0) {
            EXPECT_TRUE(obj("fz_dlg")) << text;
            EXPECT_EQ(dlgtab_count(), 1);
            // The dialog is removed after a success so that the next round starts with an empty
            // table; the exact counts of 1 and 0 depend on it.
            EXPECT_EQ(cls_dropbyname("fz_dlg", false), 0);
            dlgtab_reset();
        } else {
            // After a failure neither the object nor a table entry may remain, even if the build
            // had already begun.
            EXPECT_FALSE(obj("fz_dlg")) << r.rc << "\n" << text;
            EXPECT_EQ(dlgtab_count(), 0);
        }
    }
}

}  // namespace

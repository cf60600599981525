// The PROGRAM interpreter: command lines built from control values, the
// blank rules, the stop rule, blocks and conditions, and the statuses of
// faulty programs.
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "dlg_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// One program and what must come of it. The command text is compared for failing programs too,
// since it keeps what was built before the fault; blamed is the element the fault is charged to,
// or empty when no element is named.
struct program_case {
    const char* what;
    Lines lines;
    int rc;
    const char* cmd;
    const char* blamed;
};

// Makes one set of controls under main that the programs refer to by name. They differ in what the
// interpreter has to tell apart: filled and empty, on and off, with and without a blank or a
// quote, hidden, missing, and without a value.
class ProgramTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ctl("y", "d_varlist", "y");
        ctl("x", "d_varlist", "x");
        ctl("empty", "d_varlist", "");
        ctl("terms", "d_varlist", "price i.rep78");
        ctl("ab", "d_edit", "a b");
        ctl("ab1", "d_edit", "ab");
        ctl("quote", "d_edit", "say \"hi\"");
        // A checkbox contributes its altvalue when it is on: "option main.rb main.off" builds
        // "robust" and nothing for the second box.
        const cls_h rb = num("rb", "d_checkbox", 1);
        cls_setmemberstr(rb, "altvalue", "robust");
        const cls_h off = num("off", "d_checkbox", 0);
        cls_setmemberstr(off, "altvalue", "noconstant");
        // For optionarg the altvalue is the option's name, so the value "a b" comes out as t("a
        // b").
        cls_setmemberstr(cls_member(main_, "ab"), "altvalue", "t");
        cls_setmemberstr(cls_member(main_, "ab1"), "altvalue", "t");
        cls_setmemberstr(cls_member(main_, "quote"), "altvalue", "t");
        num("five", "d_spinner", 5);
        num("seven", "d_spinner", 7);
        num("one", "d_spinner", 1);
        // Taken from the data in memory, so that a range from one to nobs covers all observations
        // and is left out of the command.
        num("nobs", "d_spinner", ds_nobs());
        num("miss", "d_spinner", DS_MISSING);
        // Above 2147483647, the largest 32-bit int, so it cannot be an observation number; inrange
        // must report it and not convert it.
        num("big", "d_spinner", 3e9);
        // Both radio buttons, wt and fw, are on, which a real group would not allow. It shows that
        // radio(main wt fw nosuch) stops at the first one that is on: wt stands for NONE, so no
        // weight is written, and the unknown name behind it is not blamed.
        const cls_h wt = num("wt", "d_radio", 1);
        cls_setmemberstr(wt, "altvalue", "NONE");
        const cls_h fw = num("fw", "d_radio", 1);
        cls_setmemberstr(fw, "altvalue", "fweight");
        ctl("wexp", "d_edit", "pop");
        // A button has no value, which gives the status for an object that exists but cannot be
        // put into a command.
        ctl("btn", "d_button");
        const cls_h hid = ctl("hid", "d_edit", "secret");
        // The control has a text and is hidden, so a refusal must come from the hidden state and
        // not from an empty value.
        dlg_setmemberdbl(hid, "hidden", 1);
    }
};

TEST_F(ProgramTest, BuildsCommandLines)
{
    // "main." has 5 characters, so 164 more make 169. That name is still looked up and reported as
    // not found, 9016; with one more character it is refused as a name, 9010.
    const std::string name169 = "main." + std::string(164, 'n');
    const std::string name170 = name169 + "n";
    // Blank rules: "a" and then " b" give "ab", as the leading blank goes behind the b and is
    // trimmed at the end, while a lone " " stays between a and b. Stop rules: an empty required
    // element ends the run with 101, so main.x is not added to "regress"; a hidden one gives 100,
    // yet main.x still follows. An exit before endoptions drops the options collected so far, and
    // "exit 7" keeps the "a" already built. A block without its closing brace is reported after
    // its body has run.
    const program_case cases[] = {
        {"command word and two variables", {"put \"regress \"", "varlist main.y main.x"}, 0, "regress y x", ""},
        {"options",
         {"put \"regress \"", "varlist main.y main.x", "beginoptions", "option main.rb main.off", "endoptions"},
         0,
         "regress y x, robust",
         ""},
        {"options alone", {"beginoptions", "option main.rb", "endoptions"}, 0, ", robust", ""},
        {"in one observation", {"inrange main.five main.five"}, 0, "in 5", ""},
        {"in from a missing lower bound", {"inrange main.miss main.seven"}, 0, "in 7", ""},
        {"in a range", {"inrange main.five main.seven"}, 0, "in 5/7", ""},
        {"in all observations", {"inrange main.one main.nobs"}, 0, "", ""},
        {"in both missing", {"inrange main.miss main.miss"}, 0, "", ""},
        {"in beyond an int", {"inrange main.big main.five"}, 200, "", "main.big"},
        {"in not a number", {"inrange main.y main.five"}, 9007, "", "main.y"},
        {"allowxi with an i. term",
         {"allowxi", "put \"regress \"", "varlist main.terms"},
         0,
         "xi: regress price i.rep78",
         ""},
        {"allowxi without one", {"allowxi", "put \"regress \"", "varlist main.y"}, 0, "regress y", ""},
        {"xi", {"xi", "put \"logit \"", "varlist main.y"}, 0, "xi: logit y", ""},
        {"leading blank moves behind", {"put \"a\"", "put \" b\""}, 0, "ab", ""},
        {"single blank between", {"put \"a\"", "put \" \"", "put \"b\""}, 0, "a b", ""},
        {"required element empty",
         {"put \"regress \"", "varlist main.empty main.x", "put \"never\""},
         101,
         "regress",
         "main.empty"},
        {"optional element empty", {"put \"regress \"", "varlist [main.empty] main.x"}, 0, "regress x", ""},
        {"hidden required element", {"varlist main.hid main.x"}, 100, "x", "main.hid"},
        {"missing ]", {"varlist [main.x"}, 9005, "", ""},
        {"optionarg oquoted with a blank", {"optionarg /oquoted main.ab"}, 0, "t(\"a b\")", ""},
        {"optionarg oquoted without", {"optionarg /oquoted main.ab1"}, 0, "t(ab)", ""},
        {"optionarg quoted", {"optionarg /quoted main.ab1"}, 0, "t(\"ab\")", ""},
        {"optionarg with a double quote", {"optionarg /oquoted main.quote"}, 0, "t(`\"say \"hi\"\"')", ""},
        {"optionarg two prefixes", {"optionarg /quoted /asis main.ab"}, 9019, "", ""},
        {"optionarg format after prefix", {"optionarg /quoted %9.2f main.ab"}, 9021, "", ""},
        {"optionarg bad prefix", {"optionarg /odd main.ab"}, 9020, "", ""},
        {"optionarg number", {"optionarg %4.1f main.five"}, 9018, "", ""},
        {"put a number", {"put \"n=\" %4.1f main.five \" \" main.seven"}, 0, "n=5.0 7", ""},
        {"format for the next name only", {"put %4.1f main.ab main.five"}, 0, "a b5", ""},
        {"put /on", {"put /on main.rb /on main.off"}, 0, "robust", ""},
        {"put of a hidden object", {"put \"a\" main.hid \"b\""}, 0, "", ""},
        {"put /hidden", {"put \"a\" /hidden main.hid"}, 0, "asecret", ""},
        {"false if holding an if",
         {"put \"a \"", "if main.empty {", "put \"b \"", "if main.x {", "put \"c \"", "}", "put \"d \"", "}",
          "put \"e\""},
         0,
         "a e",
         ""},
        {"true if", {"if main.x & !main.empty {", "put \"yes\"", "}"}, 0, "yes", ""},
        {"conditions",
         {"if !D(main.x) & (main.empty | main.rb) & H(main.hid) & main.ab.equals(\"a b\") {", "put \"ok\"", "}"},
         0,
         "ok",
         ""},
        {"parenthesized condition then more", {"if (main.x) & main.y {", "}"}, 9008, "", ""},
        {"parenthesized condition", {"if (main.x | main.empty) {", "put \"ok\"", "}"}, 0, "ok", ""},
        {"_rc", {"if _rc {", "put \"bad\"", "}", "if main.rb.value {", "put \"on\"", "}"}, 0, "on", ""},
        {"exit in a block",
         {"put \"summarize \"", "varlist main.x", "beginoptions", "option main.rb", "if main.x {", "exit", "}",
          "endoptions"},
         0,
         "summarize x",
         ""},
        {"exit with a status", {"put \"a\"", "exit 7", "put \"b\""}, 7, "a", ""},
        {"exit negative", {"exit -3"}, 9002, "", ""},
        {"exit with text", {"exit x"}, 9002, "", ""},
        {"comment lines only", {"* a comment", "", "*another"}, 0, "", ""},
        {"clear then put", {"put \"old \"", "clear", "put \"new\""}, 0, "new", ""},
        {"clear a wrong word", {"clear nothing"}, 9002, "", ""},
        {"weight NONE", {"put \"summarize \"", "weight main.wt main.wexp"}, 0, "summarize", ""},
        {"weight", {"put \"summarize x \"", "weight main.fw main.wexp"}, 0, "summarize x [fweight=pop]", ""},
        {"weight from a radio group",
         {"put \"summarize x \"", "weight radio(main wt fw nosuch) main.wexp"},
         0,
         "summarize x",
         ""},
        {"or group", {"varlist or(main.empty main.y)"}, 0, "y", ""},
        {"by", {"by main.y", "put \"summarize\""}, 0, "by y: summarize", ""},
        {"ifexp", {"put \"list \"", "ifexp main.ab"}, 0, "list if a b", ""},
        {"require", {"require main.x main.empty"}, 101, "", "main.empty"},
        {"require nothing", {"require"}, 9015, "", ""},
        {"nested beginoptions", {"beginoptions", "beginoptions"}, 9011, "", ""},
        {"too many endoptions", {"endoptions"}, 9012, "", ""},
        {"beginoptions with an operand", {"beginoptions now"}, 9002, "", ""},
        {"unknown statement", {"frobnicate"}, 9001, "", ""},
        {"unknown put modifier", {"put /x main.x"}, 9017, "", ""},
        {"block without }", {"if main.x {", "put \"a\""}, 9009, "a", ""},
        {"if without {", {"if main.x"}, 9008, "", ""},
        {"unknown function", {"if Q(main.x) {", "}"}, 9008, "", ""},
        {"name of 169 characters", {"varlist " + name169}, 9016, "", ""},
        {"name of 170 characters", {"varlist " + name170}, 9010, "", ""},
        {"object without a value", {"varlist main.btn"}, 9013, "", ""},
        {"not found", {"varlist main.nosuch"}, 9016, "", ""},
        {"bad format", {"put %q main.five"}, 9014, "", ""},
        {"equals without quotes", {"if main.ab.equals(a) {", "}"}, 198, "", ""},
        {"call of a missing script", {"call script nosuch"}, 9997, "", ""},
    };
    for (const program_case& c : cases) {
        // Adds the name of the case to each failure message, since the checks below look the same
        // for all of them.
        SCOPED_TRACE(c.what);
        const outcome o = run(c.lines);
        EXPECT_EQ(o.rc, c.rc);
        EXPECT_EQ(o.cmd, c.cmd);
        EXPECT_EQ(o.blamed, c.blamed);
        // The nesting count must be back at 0 after failures and exits as well. It is a global, so
        // a run left counted would use up depth in the cases that follow.
        EXPECT_EQ(dlgprog_nest, 0);
    }
}

// An outcome holds just the text printed by its own run: the third run expects nothing at all,
// although the two before it printed a message.
TEST_F(ProgramTest, MessagesUnderDebugAndAlways)
{
    // The unknown modifier is reported even without `set debug`.
    outcome o = run({"put /x main.x"});
    EXPECT_EQ(o.printed, "/x: invalid /cmd\n");
    o = run({"if main.ab.equals(\"a) {", "}"});
    EXPECT_EQ(o.printed, "Quotes do not match\n");
    o = run({"frobnicate"});
    EXPECT_EQ(o.printed, "");
    // From here on each statement is echoed after ">> " and the fault is explained. The same
    // unknown statement printed nothing a moment ago.
    settings.debug = true;
    o = run({"frobnicate"});
    EXPECT_EQ(o.printed, ">> frobnicate\ninvalid cmd\n");
    o = run({"varlist main.empty"});
    // Searched for as a part because the echoed statement stands in front of it.
    EXPECT_NE(o.printed.find("object not optional in varlist\n"), std::string::npos);
}

// Two limits are tested, each with its own status: 9004 when a single value is too long to be
// copied, and 9003 when the value can be copied but does not fit behind the text already in the
// command.
TEST_F(ProgramTest, LongTextsFailInsteadOfBeingCut)
{
    const std::string longtext(5000, 'v');
    ctl("long", "d_edit", longtext.c_str());
    // optionarg writes the altvalue as the option's name, so the control needs one for the failure
    // to come from the length of its value.
    cls_setmemberstr(cls_member(main_, "long"), "altvalue", "opt");
    for (const char* stmt : {"by main.long", "bysort main.long", "ifexp main.long", "optionarg main.long"}) {
        SCOPED_TRACE(stmt);
        const outcome o = run({stmt});
        EXPECT_EQ(o.rc, 9004);
        // Nothing may be left behind, not even the word that the statement writes before the
        // value, such as "by" or "if".
        EXPECT_EQ(o.cmd, "");
    }
    // A text that fits the copy but not the buffer with what is there.
    ctl("fits", "d_edit", std::string(4990, 'w').c_str());
    // The ten digits and 4990 characters make 5000, one text too many for the command. The digits
    // stay as they were, so the second text is refused whole and not cut to fit.
    const outcome o = run({"put \"0123456789\"", "varlist main.fits"});
    EXPECT_EQ(o.rc, 9003);
    EXPECT_EQ(o.cmd, "0123456789");
}

// Eleven nested programs work and a twelfth is refused with 9996. The limit is what ends a program
// that puts itself, which would otherwise exhaust the stack.
TEST_F(ProgramTest, SubProgramsNestElevenDeep)
{
    // p1 puts p2, ..., the innermost puts "x".
    auto chain = [&](int depth) {
        // For depth 3 this defines p1 as "put /program p2", p2 as "put /program p3" and p3 as the
        // one that puts "x".
        for (int i = 1; i <= depth; ++i) {
            const std::string name = "p" + std::to_string(i);
            lines(name.c_str(), {i < depth ? "put /program p" + std::to_string(i + 1) : "put \"x\""});
        }
    };
    chain(11);
    // The literals on both sides show that the text of the innermost program arrives at the place
    // of the call, between what was put before and after it.
    outcome o = run({"put \"<\" /program p1 \">\""});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.cmd, "<x>");
    // Empties the class store and makes the dialog's root object again, so that the longer chain
    // is defined from scratch. The controls under main are gone after this; the remaining programs
    // use none of them.
    cls_reset();
    ASSERT_EQ(cls_newglobal(&dlg_, "tdlg", "d_resource", false), 0);
    chain(12);
    o = run({"put /program p1"});
    EXPECT_EQ(o.rc, 9996);
    EXPECT_EQ(dlgprog_nest, 0);
    // A well-formed name that is not defined gives 9016, whereas one that begins with a digit is
    // refused as a name with 9010.
    o = run({"put /program nosuch"});
    EXPECT_EQ(o.rc, 9016);
    o = run({"put /program 1bad"});
    EXPECT_EQ(o.rc, 9010);
    // A program that puts itself stops at the limit.
    lines("self", {"put /program self"});
    o = run({"put /program self"});
    EXPECT_EQ(o.rc, 9996);
    EXPECT_EQ(dlgprog_nest, 0);
}

// The value starts out equal to defaultval, so /hidedefault drops the whole option and default()
// is true: the command is "same". After the change to "xyz" both turn round, and the command is
// "label(xyz)".
TEST_F(ProgramTest, DefaultAndHidedefault)
{
    const cls_h e = ctl("e", "d_edit", "abc");
    cls_setmemberstr(e, "altvalue", "label");
    cls_setmemberstr(e, "defaultval", "abc");
    outcome o = run({"optionarg /hidedefault main.e", "if default(main.e) {", "put \"same\"", "}"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.cmd, "same");
    cls_setstr(cls_member(e, "value"), "xyz");
    o = run({"optionarg /hidedefault main.e", "if default(main.e) {", "put \"same\"", "}"});
    EXPECT_EQ(o.cmd, "label(xyz)");
}

// The tokenizer keeps its position in shared state, and the interpreter uses it for its own lines.
// A caller in the middle of a line must find its place again after a run, even a failed one:
// "outer" is taken first, and "line" must still come next.
TEST_F(ProgramTest, TokenizerIsRestored)
{
    const std::string text = "outer line";
    tok_begin(text.c_str());
    tok_next(tok_delims_std);
    const outcome o = run({"put \"a\"", "frobnicate"});
    EXPECT_EQ(o.rc, 9001);
    EXPECT_STREQ(tok_next(tok_delims_std), "line");
}

// Random PROGRAM lines never crash and leave no run counted.
TEST_F(ProgramTest, FuzzRandomLines)
{
    // Both p1 and s1 call themselves, so a random line that reaches one of them also tests the
    // nesting limit.
    lines("p1", {"put /program p1", "varlist main.x"});
    lines("s1", {"program p1", "script s1", "action nothing"});
    // Statements, operands and loose pieces of syntax are mixed, among them single brackets,
    // braces and quotes, so that the lines come close to valid programs without being balanced.
    const char* words[] = {"put",
                           "varlist",
                           "require",
                           "ifexp",
                           "inrange",
                           "weight",
                           "by",
                           "bysort",
                           "option",
                           "hoption",
                           "optionarg",
                           "hoptionarg",
                           "beginoptions",
                           "endoptions",
                           "xi",
                           "allowxi",
                           "clear",
                           "repfile",
                           "if",
                           "call",
                           "exit",
                           "}",
                           "{",
                           "main.x",
                           "main.y",
                           "main.empty",
                           "main.rb",
                           "main.hid",
                           "main.btn",
                           "main.ab",
                           "\"lit\"",
                           "\" \"",
                           "/on",
                           "/program",
                           "p1",
                           "/hidden",
                           "%9.2f",
                           "%q",
                           "or(",
                           "radio(",
                           "(",
                           ")",
                           "[",
                           "]",
                           "|",
                           "&",
                           "!",
                           "D(main.x)",
                           "default(main.ab)",
                           "_rc",
                           "script",
                           "s1",
                           "/oquoted",
                           "-1",
                           "7",
                           "main.ab.equals(\"a b\")",
                           "\"",
                           "`\"",
                           "cmdstring",
                           "main.five"};
    // The fixed seed gives the same series of programs on each run of one build. The clock decides
    // how far the series gets, so a slow machine tests a shorter beginning of it.
    std::mt19937 gen(20261214);
    // Both bounds are inclusive, hence the - 1 for the last index. A length of 0 is allowed and
    // gives an empty line.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(words)) - 1), len(0, 7), nlines(1, 8);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        Lines prog;
        for (int l = nlines(gen); l > 0; --l) {
            std::string line;
            // In about one case out of four no blank follows the word, which joins it to the next:
            // "put" and "main.x" become "put main.x" or "putmain.x".
            for (int w = len(gen); w > 0; --w)
                line += std::string(words[pick(gen)]) + (gen() % 4 ? " " : "");
            prog.push_back(line);
        }
        // The outcome is ignored, since any status is acceptable for a random program; what counts
        // is that the call returns with the nesting count at 0.
        run(prog);
        ASSERT_EQ(dlgprog_nest, 0);
        ++runs;
    }
    // Guards against a loop that passes without testing much, for example because single programs
    // have become very slow.
    EXPECT_GT(runs, 100);
}

}  // namespace

// The `return` and `sreturn` commands: listings of r(), e() and s(), the
// subcommands, `return add`.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "lang/macro_test_support.h"
#include "zanto/data/dataset.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"

namespace {

// Reads the text of the entry that the last find call located, so a res_..._find has to come
// directly before it. The result is copied into a string before the local buffer goes out of
// scope.
std::string found_text()
{
    char buf[200];
    return res_found_text(buf, sizeof buf);
}

struct Ran {
    int rc;
    std::string printed;
};

// Runs a command handler on the words after the command word.
Ran run(int (*handler)(int), const std::string& words)
{
    // tok_begin receives just a pointer, so this copy has to stay alive until the handler has
    // finished reading its words. Capturing starts before the handler runs, and the text is taken
    // while the capture still exists.
    std::string line = words;
    tok_begin(line.c_str());
    out_capture cap;
    const int rc = handler(0);
    return {rc, cap.text()};
}

// A matrix object as the matrix store lays it out (rows and columns as 16-bit
// counts at payload bytes 4 and 6).
void put_matrix(const char* name, int ns, int rows, int cols)
{
    // Apart from the two counts the payload stays zero, since the listings show no more than the
    // dimensions. The counts are copied byte by byte because the payload is a plain byte array.
    unsigned char payload[16] = {};
    const std::int16_t r = static_cast<std::int16_t>(rows), c = static_cast<std::int16_t>(cols);
    std::memcpy(payload + 4, &r, 2);
    std::memcpy(payload + 6, &c, 2);
    nobj_put(name, ns, 1, payload, sizeof payload);
}

using ResultCommands = MacroFixture;

TEST_F(ResultCommands, ReturnList)
{
    res_rclass_begin();
    res_r_scalar("N", 74);
    res_r_scalar("mean", 1.5);
    res_r_scalar("averylongscalarname1", -2);
    res_r_macro("cmd", "summarize");
    put_matrix("M", RES_NS_RMATRIX, 2, 3);
    // Names are right-aligned so that the signs line up in one column. A name too long for the
    // column is split: averylongscalarname1 shows its first 16 characters, then "ame1" with the
    // value on the next line.
    const std::string full = "\n"
                             "scalars:\n"
                             "                 r(N) =  74\n"
                             "              r(mean) =  1.5\n"
                             "  r(averylongscalarn\n"
                             "    ame1)             =  -2\n"
                             "\n"
                             "macros:\n"
                             "               r(cmd) : \"summarize\"\n"
                             "\n"
                             "matrices:\n"
                             "                 r(M) :  2 x 3\n";
    for (const char* words : {"list", "li", "list _all"}) {
        SCOPED_TRACE(words);
        const Ran r = run(cmd_return, words);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.printed, full);
    }
    // Naming entries switches to a different layout: one line each in the order asked for, with
    // the kind in front, no section headings and no dimensions for the matrix.
    Ran r = run(cmd_return, "list N cmd M");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.printed, "scalar r(N)        =  74\n"
                         "local r(cmd)      : \"summarize\"\n"
                         "matrix r(M)\n");
    r = run(cmd_return, "list N nosuch");  // checked before anything is printed
    EXPECT_EQ(r.rc, 111);
    EXPECT_EQ(r.printed, "r(nosuch) not found\n");

    // With r() empty even the headings and blank lines are left out.
    res_r_clear();
    r = run(cmd_return, "list");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.printed, "");
}

TEST_F(ResultCommands, EstimationAndSortedListings)
{
    res_e_scalar("N", 10);
    // The stored names differ from the shown ones: _b is listed as e(b) and VCE as e(V).
    put_matrix("_b", RES_NS_ESTIM, 1, 3);
    put_matrix("VCE", RES_NS_ESTIM, 3, 3);
    res_s_macro("varlist", "a b");
    // res_list is called directly here, without a command handler, so the token reader is given an
    // empty line; with no names to read, it lists the whole class. Sections without entries get no
    // heading.
    tok_begin("");
    out_capture cap;
    ASSERT_EQ(res_list(RES_CLASS_E), 0);
    EXPECT_EQ(cap.text(), "\nscalars:\n"
                          "                 e(N) =  10\n"
                          "\nmatrices:\n"
                          "                 e(b) :  1 x 3\n"
                          "                 e(V) :  3 x 3\n");
    const Ran r = run(cmd_sreturn, "list");
    EXPECT_EQ(r.printed, "\nmacros:\n           s(varlist) : \"a b\"\n");
}

TEST_F(ResultCommands, ReturnSubcommands)
{
    struct Case {
        int rclass;
        const char* words;
        int rc;
        const char* printed;
    };
    // Setting a value needs class 1; classes 0 and 2 are refused with 151. The class is set anew
    // for each row, and afterwards no row may have left a pending x behind, whatever its return
    // code.
    const Case cases[] = {
        {0, "scalar x = 1", 151, "non r-class program may not set r()\n"},
        {2, "scalar x = 1", 151, "non r-class program may not set r()\n"},
        {0, "local m text", 151, "non r-class program may not set r()\n"},
        {1, "scalar 1x = 1", 198, "1x invalid name\n"},
        {1, "dir", 9999, ""},
        {0, "dir extra", 101, "extra not allowed\n"},
        {1, "drop", 9999, ""},
        {0, "clear extra", 101, "extra not allowed\n"},
        {0, "nonsense", 198, "invalid syntax\n"},
        {0, "", 198, "invalid syntax\n"},
    };
    interp_state.mac_localns = MAC_LOCALNS0 + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        interp_state.rclass = c.rclass;
        const Ran r = run(cmd_return, c.words);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.printed, c.printed);
        EXPECT_EQ(res_ret_find("x"), 0);
    }

    interp_state.rclass = 1;
    // The scalar form evaluates its expression, so 5 is stored, while the local form below keeps
    // the words as text. Both go to the pending return values, not to r() itself, hence the
    // lookups through res_ret_find.
    Ran r = run(cmd_return, "scalar x = 2+3");
    ASSERT_EQ(r.rc, 0) << r.printed;
    EXPECT_EQ(res_ret_find("x"), RES_KIND_SCALAR);
    EXPECT_EQ(res_found_value(), 5);
    r = run(cmd_return, "local m hello world");
    ASSERT_EQ(r.rc, 0) << r.printed;
    EXPECT_EQ(res_ret_find("m"), RES_KIND_MACRO);
    EXPECT_EQ(found_text(), "hello world");
    r = run(cmd_return, "loc m");  // nothing after the name drops it
    EXPECT_EQ(res_ret_find("m"), 0);
    r = run(cmd_return, "clear");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(res_ret_find("x"), 0);
}

TEST_F(ResultCommands, ReturnAddKeepsPendingValues)
{
    interp_state.mac_localns = MAC_LOCALNS0 + 1;
    interp_state.rclass = 1;
    // N exists on both sides with different values: 99 pending and 10 in r(). After the add the
    // pending 99 must still be there, while names missing from the pending set, such as mean, are
    // taken over.
    res_ret_scalar("N", 99);  // the program's own r(N)
    res_rclass_begin();       // then an r-class command runs
    res_r_scalar("N", 10);
    res_r_scalar("mean", 2);
    // Nineteen more scalars, v0 to v18, make r() hold 21 in all. Checking the last one shows that
    // the transfer does not stop part of the way, although r() ends up empty.
    for (int i = 0; i < 19; ++i)
        res_r_scalar(("v" + std::to_string(i)).c_str(), i);  // v18 is stored
    res_r_macro("cmd", "summarize");
    const Ran r = run(cmd_return, "add");
    ASSERT_EQ(r.rc, 0) << r.printed;
    EXPECT_EQ(res_ret_find("N"), RES_KIND_SCALAR);
    EXPECT_EQ(res_found_value(), 99);
    EXPECT_EQ(res_ret_find("mean"), RES_KIND_SCALAR);
    EXPECT_EQ(res_found_value(), 2);
    EXPECT_EQ(res_ret_find("v18"), RES_KIND_SCALAR);
    EXPECT_EQ(res_found_value(), 18);
    EXPECT_EQ(res_ret_find("cmd"), RES_KIND_MACRO);
    EXPECT_EQ(res_r_find("mean"), 0);  // r() is empty now
    EXPECT_EQ(res_r_find("cmd"), 0);
    // Besides emptying r(), the transfer must leave the flag for a stored return value cleared.
    EXPECT_EQ(res_store.retval_flag, 0);
    EXPECT_EQ(run(cmd_return, "add more").rc, 198);
}

TEST_F(ResultCommands, Sreturn)
{
    Ran r = run(cmd_sreturn, "local varlist a b");
    EXPECT_EQ(r.rc, 153);
    EXPECT_EQ(r.printed, "non s-class program may not set s()\n");
    EXPECT_EQ(res_s_find("varlist"), 0);
    // Class 2 is what allows s() to be set. Unlike return, the value is in s() as soon as the
    // command ends, with no pending stage, so res_s_find sees it at once.
    interp_state.rclass = 2;
    r = run(cmd_sreturn, "local varlist a b");
    ASSERT_EQ(r.rc, 0) << r.printed;
    EXPECT_EQ(res_s_find("varlist"), RES_KIND_MACRO);
    EXPECT_EQ(found_text(), "a b");
    EXPECT_EQ(run(cmd_sreturn, "drop").rc, 9999);
    // The extra word is rejected before anything is cleared, so varlist must still be found on the
    // next line.
    EXPECT_EQ(run(cmd_sreturn, "clear now").rc, 101);
    EXPECT_EQ(res_s_find("varlist"), RES_KIND_MACRO);
    EXPECT_EQ(run(cmd_sreturn, "clear").rc, 0);
    EXPECT_EQ(res_s_find("varlist"), 0);
    EXPECT_EQ(run(cmd_sreturn, "what").rc, 198);
}

}  // namespace

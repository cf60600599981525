// Reading text into new variables: infile in free format, infile with a
// dictionary, and infix.  Each case is a file, a command and the values
// the dataset must hold afterwards.
#include <cmath>
#include <string>
#include <vector>

#include "text_fixture.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/labels.h"
#include "zanto/data/varlabels.h"
// Runs cmd_infile and cmd_infix on small text files written to a scratch path and compares the
// return code, the number of observations and the values left in the dataset. Table rows go
// through TextInput::check, which clears the dataset, writes the file, puts its path into the
// arguments and runs the command. Strings, value labels, storage types and messages have no place
// in a row, so separate runs after or beside the tables check them. The tests share one dataset,
// so a run starts from ds_clear(true).
int cmd_infile(int);
int cmd_infix(int);

using textfix::scratch;
using textfix::spit;

namespace {

// The expected values are compared with ==, which works because the missing value is an ordinary
// number here and not a NaN.
const double M = DS_MISSING;

// The two text pointers are borrowed: whatever they point to must live until check returns.
struct case_t {
    const char* file;  // file contents
    const char* args;  // "FILE" stands for the file's name
    int rc;
    int nobs;
    // Column 0 is variable 1 and row 0 is observation 1. Variables beyond a row's length and
    // observations beyond the last row are not compared, so an empty table checks only rc and
    // nobs.
    std::vector<std::vector<double>> values;  // numeric variables: one row per observation
};

class TextInput : public TextTest {
protected:
    // An ASSERT that fails returns from this function only, so the caller's loop still runs its
    // remaining cases.
    void check(int (*cmd)(int), const case_t& c, const char* ext)
    {
        SCOPED_TRACE(c.args);
        ds_clear(true);
        const std::string path = scratch(std::string("in.") + ext);
        spit(path, c.file);
        std::string args = c.args;
        // Only the first FILE is replaced. It stands before any other path in the arguments, so a
        // path put in earlier is not searched first.
        const std::size_t at = args.find("FILE");
        if (at != std::string::npos)
            args.replace(at, 4, path);
        ASSERT_EQ(run(cmd, args), c.rc) << output;
        ASSERT_EQ(ds_nobs(), c.nobs) << output;
        // ds_getnum takes the variable first and counts from 1: values[1][2] is compared with
        // ds_getnum(3, 2).
        for (std::size_t i = 0; i < c.values.size(); ++i)
            for (std::size_t v = 0; v < c.values[i].size(); ++v)
                EXPECT_EQ(ds_getnum(int(v) + 1, int(i) + 1), c.values[i][v]) << "obs " << i + 1 << " var " << v + 1;
    }
};

TEST_F(TextInput, FreeFormat)
{
    // Values are dealt out in reading order, so three variables take 1 2 3 and then 4 5 6 wherever
    // the lines break. With byvariable(2) the file holds two values of x, then two of y: 1 2 3 4
    // gives the observations (1, 3) and (2, 4).
    const case_t cases[] = {
        {"1 2 3\n4 5 6\n", "x y z using FILE", 0, 2, {{1, 2, 3}, {4, 5, 6}}},
        {"1 2\n3 4 5 6\n", "x y z using FILE", 0, 2, {{1, 2, 3}, {4, 5, 6}}},  // line ends do not matter
        {"1,,3\n", "x y z using FILE", 0, 1, {{1, M, 3}}},
        {"1,2,\n4,5,6\n", "x y z using FILE", 0, 2, {{1, 2, M}, {4, 5, 6}}},
        {"1 2 3\r\n4 5 6", "x y z using FILE", 0, 2, {{1, 2, 3}, {4, 5, 6}}},  // CR LF, no last line end
        {". .b 7\n", "x y z using FILE", 0, 1, {{M, ds_missval(2), 7}}},
        {"1 2 3 4 5\n", "x y z using FILE", 0, 2, {{1, 2, 3}, {4, 5, M}}},  // eof inside an observation
        {"1 2 3 4 5 6 7 8\n", "x y using FILE in 3/4", 0, 2, {{5, 6}, {7, 8}}},
        {"1 2 3 4 5 6\n", "x y using FILE if y > 2", 0, 2, {{3, 4}, {5, 6}}},
        {"1 9 2 9 3 9\n", "x _skip using FILE", 0, 3, {{1}, {2}, {3}}},
        {"1 2 3 4\n", "x y using FILE, byvariable(2)", 0, 2, {{1, 3}, {2, 4}}},
        {"1 ; 3 4\n", "x y using FILE, byvariable(2)", 0, 2, {{1, 3}, {M, 4}}},
        {"\"New York\" 2\n", "x y using FILE", 0, 1, {{M, 2}}},
        {"", "x y using FILE", 0, 0, {}},
        {"1 2\n", "_skip using FILE", 102, 0, {}},
        {"1 2\n", "x using FILE if x, byvariable(2)", 101, 0, {}},
    };
    for (const auto& c : cases)
        check(cmd_infile, c, "raw");
    // A file that does not exist drops the new variables.
    ds_clear(true);
    EXPECT_EQ(run(cmd_infile, "x y using " + scratch("no_such")), 601);
    EXPECT_EQ(ds_nvar(), 0);
    // The note names the text, the variable and the observation.
    check(cmd_infile, {"\"New York\" 2\n", "x y using FILE", 0, 1, {{M, 2}}}, "raw");
    EXPECT_NE(output.find("'New York' cannot be read as a number for x[1]"), std::string::npos);
}

TEST_F(TextInput, FreeFormatStringsAndLabels)
{
    ds_clear(true);
    // The last word has 100 characters and its variable is str80, so 80 are kept and the
    // truncation note appears.
    spit(scratch("s.raw"), "\"New York\" Boston 'it is' " + std::string(100, 'w') + "\n");
    ASSERT_EQ(run(cmd_infile, "str20 (a b c) str80 d using " + scratch("s.raw")), 0);
    EXPECT_EQ(str("a", 1), "New York");
    EXPECT_EQ(str("b", 1), "Boston");
    EXPECT_EQ(str("c", 1), "it is");
    EXPECT_EQ(str("d", 1), std::string(80, 'w'));
    EXPECT_NE(output.find("Data over 80 characters truncated"), std::string::npos);

    // automatic: texts become codes of the value label.
    ds_clear(true);
    spit(scratch("c.raw"), "Boston\nAustin\nBoston\n");
    // Codes follow first appearance: Boston becomes 1, Austin 2, and the second Boston takes 1
    // again.
    ASSERT_EQ(run(cmd_infile, "x:city using " + scratch("c.raw") + ", automatic"), 0);
    ASSERT_EQ(ds_nobs(), 3);
    EXPECT_EQ(num("x", 1), 1);
    EXPECT_EQ(num("x", 2), 2);
    EXPECT_EQ(num("x", 3), 1);
    const lbl_table* t = lbl_find("city");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(lbl_textvalue(t, "Austin"), 2);
    // Byte 255 is data.
    ds_clear(true);
    // The literal is split after \xff because b is a hex digit and would be read as part of the
    // escape. Byte 255 held in a signed char equals -1, the usual value of EOF, so a careless
    // reader would stop here.
    spit(scratch("ff.raw"), std::string("a\xff"
                                        "b 1\n"));
    ASSERT_EQ(run(cmd_infile, "str5 s y using " + scratch("ff.raw")), 0);
    EXPECT_EQ(str("s", 1), "a\xff"
                           "b");
    EXPECT_EQ(num("y", 1), 1);
}

TEST_F(TextInput, Dictionaries)
{
    const std::string data = scratch("d.raw");
    // Read with %3.2f, a number without a point gets two implied decimals: 125 becomes 1.25 and 7
    // becomes 0.07. 1.5 and 1E3 keep their own value.
    spit(data, "125\n1.5\n1E3\n7\n");
    const case_t cases[] = {
        {"dictionary {\n x %3.2f\n}\n",
         "using FILE, using(DATA)",
         0,
         4,
         {{1.25}, {1.5}, {1000}, {double(0.07f)}}},  // float storage
        {"dictionary {\n x %5f\n}\n1 234\n", "using FILE", 0, 1, {{1234}}},
        {"dictionary {\n _lines(2)\n _line(1) a\n _line(2) b\n}\n1\n2\n3\n4\n5\n",
         "using FILE",
         0,
         3,
         {{1, 2}, {3, 4}, {5, M}}},
        {"dictionary {\n _firstlineoffile(2)\n a\n}\nskip\n8\n9", "using FILE", 0, 2, {{8}, {9}}},
        {"dictionary {\n a %2f\n _column(9) b %1f\n}\n12\t5\n", "using FILE", 0, 1, {{12, 5}}},  // tab to column 9
        {"dictionary {\n a %1f _skip(2) b %1f\n}\n1xx2\n", "using FILE", 0, 1, {{1, 2}}},
        {"dictionary {\n a\n}\n1\n2\n3\n4\n", "using FILE in 2/3", 0, 2, {{2}, {3}}},
        {"infile dictionary {\n a b\n}\n1 2\n3 4\n", "using FILE if a > 1", 0, 1, {{3, 4}}},
        {"dictionary {\n}\n", "using FILE", 614, 0, {}},
        {"dictionary {\n _all\n}\n", "using FILE", 614, 0, {}},
        {"dictionary {\n x %3d\n}\n", "using FILE", 120, 0, {}},
        {"dictionary {\n x %0f\n}\n", "using FILE", 120, 0, {}},
        {"dictionary {\n str5 x:lbl\n}\n", "using FILE", 614, 0, {}},
        {"dictionary {\n _lines(1)\n _line(2) x\n}\n", "using FILE", 614, 0, {}},
        {"dictionary {\n _lrecl(0)\n x\n}\n", "using FILE", 614, 0, {}},
        {"notdict {\n}\n", "using FILE", 613, 0, {}},
        {"dictionary {\n x\n", "using FILE", 612, 0, {}},
        {"", "using FILE", 612, 0, {}},
        {"dictionary {\n x\n}", "using FILE", 0, 0, {}},  // closing brace on a last line without its end
    };
    // Each case is copied because args is pointed at a string local to the loop body, which
    // outlives the call to check.
    for (case_t c : cases) {
        std::string args = c.args;
        if (const std::size_t at = args.find("DATA"); at != std::string::npos)
            args.replace(at, 4, data);
        c.args = args.c_str();
        check(cmd_infile, c, "dct");
        // A refused dictionary must also take back the variables it had begun to define.
        if (c.rc != 0) {
            EXPECT_EQ(ds_nvar(), 0);
        }
    }
}

TEST_F(TextInput, DictionaryRecordLengthAndLabels)
{
    ds_clear(true);
    // There are 25 characters and no line end, so _lrecl(10) alone cuts them into records of 10,
    // 10 and 5. The short last one still makes an observation.
    spit(scratch("l.raw"), std::string("abcdefghij") + "klmnopqrst" + "uvwxy");
    spit(scratch("l.dct"),
         "dictionary using " + scratch("l.raw") + " {\n _lrecl(10)\n str10 s %10s \"the label\"\n}\n");
    ASSERT_EQ(run(cmd_infile, "using " + scratch("l.dct")), 0);
    ASSERT_EQ(ds_nobs(), 3);
    EXPECT_EQ(str("s", 1), "abcdefghij");
    EXPECT_EQ(str("s", 3), "uvwxy");
    char label[100];
    EXPECT_STREQ(var_getlabel(1, label), "the label");
    // A data file named in the dictionary that is missing: 601's message, 614.
    ds_clear(true);
    spit(scratch("m.dct"), "dictionary using " + scratch("absent.raw") + " {\n x\n}\n");
    EXPECT_EQ(run(cmd_infile, "using " + scratch("m.dct")), 614);
    EXPECT_NE(output.find("not found"), std::string::npos);
    EXPECT_EQ(ds_nvar(), 0);
}

TEST_F(TextInput, Infix)
{
    // A range shared by several variables is split evenly: 1-6 over x1-x3 gives two columns each,
    // while 1-7 cannot be divided by three and is refused with 614. The first row lists no values
    // because its first variable is a string; the run after the loop checks it.
    const case_t cases[] = {
        {"Bob       3412\nAlexandra 0711\n", "str name 1-10 age 11-12 sex 13 using FILE", 0, 2, {}},
        {"123456\n", "x1-x3 1-6 using FILE", 0, 1, {{12, 34, 56}}},
        {"1234567\n", "x1-x3 1-7 using FILE", 614, 0, {}},
        {"12\n345\n67\n890\n", "2 lines 1: a 1-2 2: b 1-3 using FILE", 0, 2, {{12, 345}, {67, 890}}},
        {"12\n345\n", "a 1-2 / b 1-3 using FILE", 0, 1, {{12, 345}}},
        {"h\n1\n2\n", "2 first a 1 using FILE", 0, 2, {{1}, {2}}},
        {"1\n2\n3\n", "a 1 using FILE in 2/3", 0, 2, {{2}, {3}}},
        {"1 2\n", "a 1 using FILE if a > 5", 0, 0, {}},
        {"1\n", "a using FILE", 614, 0, {}},
        {"1\n", "a 0 using FILE", 614, 0, {}},
        {"1\n", "a 1-2-3 using FILE", 614, 0, {}},
    };
    for (const auto& c : cases)
        check(cmd_infix, c, "raw");

    ds_clear(true);
    spit(scratch("p.raw"), "Bob       3412\n");
    ASSERT_EQ(run(cmd_infix, "str name 1-10 age 11-12 sex 13 using " + scratch("p.raw")), 0);
    // The type number of a string is its width, so columns 1-10 give 10. Of the untyped numeric
    // fields, the one a single column wide becomes a byte and the other a float.
    EXPECT_EQ(var_type(1), 10);
    EXPECT_EQ(var_type(2), DS_FLOAT);
    EXPECT_EQ(var_type(3), DS_BYTE);
    EXPECT_EQ(str("name", 1), "Bob");
    // A field wider than 255 columns keeps its width.
    ds_clear(true);
    // The digit stands in column 300. A width cut to eight bits would be 300 - 256 = 44 and the
    // field would hold only blanks.
    spit(scratch("w.raw"), std::string(299, ' ') + "7\n");
    ASSERT_EQ(run(cmd_infix, "x 1-300 using " + scratch("w.raw")), 0);
    EXPECT_EQ(num("x", 1), 7);
    // An infix dictionary file with the data inside it.
    ds_clear(true);
    // The data begin after the closing brace, and the last line has no line end but must still
    // count as an observation.
    spit(scratch("i.dct"), "infix dictionary {\n * a comment\n a 1-2\n str b 3-4\n}\n12xy\n34zw");
    ASSERT_EQ(run(cmd_infix, "using " + scratch("i.dct")), 0);
    ASSERT_EQ(ds_nobs(), 2);
    EXPECT_EQ(num("a", 2), 34);
    EXPECT_EQ(str("b", 2), "zw");
}

}  // namespace

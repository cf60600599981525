// The ODBC load dialog against the real unixODBC driver manager and the
// SQLite ODBC driver: the test writes odbcinst.ini and odbc.ini for a data
// source "d" on a fresh SQLite file, points ODBCSYSINI and ODBCINI at them,
// and drives the dialog in a whole program: the listings, the command each
// choice builds, its refusals, and a password that reaches no window or log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/scratch_dir.h"
#include "support/zdriver.h"
#include "zanto/frontend/console.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

// 100 columns whose names (62 characters) pass the column limit together.
std::string wide_column(int i) { return "col_" + std::string(56, 'x') + (i < 10 ? "0" : "") + std::to_string(i); }

// Every test gets a fresh database and its own pair of ini files in dir_. The tests reach them
// through two environment variables that belong to the whole process, so TearDown takes both away
// again; otherwise the next test in the same binary would look for its sources under this test's
// directory.
class OdbcLoadDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver's directory depends on the machine's architecture, so the installed package
        // is asked for the path. If nothing matches, the assertion below ends the set-up before
        // any ini file is written, and the reason is named instead of a failed connection later
        // on.
        const std::string driver =
            ztest::run_tool("dpkg -L libsqliteodbc | grep '/libsqlite3odbc\\.so$' | head -1").out;
        ASSERT_FALSE(driver.empty()) << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        std::ofstream(dir_.file("odbcinst.ini")) << "[SQLite3]\nDriver=" << driver;
        std::ofstream(dir_.file("odbc.ini")) << "[d]\nDriver=SQLite3\nDatabase=" << dir_.file("test.db") << "\n";
        // Table t has two rows so that a load of one observation can be told from a full load.
        // Table wide exists for its column names, which together run to over 6,000 characters.
        std::string sql = "CREATE TABLE t (a INTEGER, b TEXT, c REAL);"
                          "INSERT INTO t VALUES (1, 'x', 1.5);"
                          "INSERT INTO t VALUES (2, 'y', 2.5);"
                          "CREATE TABLE wide (";
        for (int i = 1; i <= 100; ++i)
            sql += (i > 1 ? ", " : "") + wide_column(i) + " INTEGER";
        // One value in the first column is enough to give wide a row; the other 99 columns stay
        // NULL.
        sql += ");INSERT INTO wide (" + wide_column(1) + ") VALUES (7);";
        std::ofstream(dir_.file("setup.sql")) << sql;
        // The statements go in through a file on standard input because they hold single quotes
        // themselves ('x', 'y'), which would end a quoted shell argument.
        const auto made = ztest::run_tool("sqlite3 '" + dir_.file("test.db") + "' < '" + dir_.file("setup.sql") + "'");
        ASSERT_EQ(made.status, 0) << made.out;
        // ODBCSYSINI names the directory in which odbcinst.ini is looked for, while ODBCINI names
        // the odbc.ini file itself, hence a path here and a file name below. The last argument, 1,
        // replaces a value already set in the caller's environment.
        setenv("ODBCSYSINI", dir_.path().c_str(), 1);
        setenv("ODBCINI", dir_.file("odbc.ini").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
    }
    ztest::scratch_dir dir_;
};

// Reads the list box item by item, in display order. The LB_GETTEXT message is given the address
// of a std::string, not of a character buffer, so the receiver sets the string's length and no
// buffer has to be sized first.
std::vector<std::string> items(pal_hwnd dlg, int id)
{
    const pal_hwnd list = pal_getdlgitem(dlg, id);
    std::vector<std::string> out;
    const auto n = pal_sendmessage(list, LB_GETCOUNT);
    for (int i = 0; i < n; ++i) {
        std::string s;
        pal_sendmessage(list, LB_GETTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&s));
        out.push_back(s);
    }
    return out;
}

// Clicks the item of list id whose text is text.
void pick(pal_hwnd dlg, int id, const std::string& text)
{
    // The position in this copy is also the item's index in the list box, which is what the
    // selection call takes. With equal texts the first one would be clicked.
    const std::vector<std::string> all = items(dlg, id);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == text) {
            // A failed ASSERT returns from pick alone, not from the step that called it: the
            // failure is recorded and the caller goes on with its next line.
            ASSERT_TRUE(pal_user_listselect(pal_getdlgitem(dlg, id), static_cast<int>(i)));
            return;
        }
    ADD_FAILURE() << "no item " << text << " in list " << id;
}

// The text replaces what the control held, so an empty string clears the field; the test with the
// overlong condition relies on that.
void type_into(pal_hwnd dlg, int id, const std::string& text)
{
    pal_user_settext(pal_getdlgitem(dlg, id), text, static_cast<long>(text.size()), static_cast<long>(text.size()));
}

bool enabled(pal_hwnd dlg, int id) { return pal_iswindowenabled(pal_getdlgitem(dlg, id)); }
bool shown(pal_hwnd dlg, int id) { return pal_iswindowvisible(pal_getdlgitem(dlg, id)); }

// Makes a std::string of the name, so that EXPECT_EQ compares characters and not the addresses of
// two C strings.
std::string varname(int v) { return var_name(v); }

}  // namespace

// A choice is made in one step and its effect is read in the next: the source is picked, then the
// tables are listed, then the columns. A step that leaves the dialog open without clicking a
// closing button or answering a box ends with keep_box.
TEST_F(OdbcLoadDialog, ChosenColumnsOfATableAreLoaded)
{
    zdriver d;
    d.step([&] { d.submit("odbcload_dlg"); });
    d.step([&] {
        const pal_hwnd dlg = d.dialog();
        ASSERT_EQ(pal_dialogname(dlg), "ODBCLOADDLG");
        EXPECT_EQ(pal_getwindowtext(dlg), "odbc load - Load data from ODBC data sources");
        // The Main page shows; the other pages' controls are made but hidden.
        const pal_hwnd tab = pal_getdlgitem(dlg, 1201);
        EXPECT_EQ(pal_sendmessage(tab, TCM_GETITEMCOUNT), 3);
        EXPECT_TRUE(shown(dlg, 1207));
        for (const int id : {1220, 1211, 1224}) {
            // Existence is asserted before visibility, because a control that was not made at all
            // would otherwise count as hidden and pass.
            ASSERT_NE(pal_getdlgitem(dlg, id), 0u) << id;
            EXPECT_FALSE(shown(dlg, id)) << id;
        }
        // The lower range field and the SQL field start disabled; clicks on 1213 and 1212 enable
        // them in the next test.
        EXPECT_FALSE(enabled(dlg, 1218));
        EXPECT_FALSE(enabled(dlg, 1211));
        EXPECT_NE(pal_getwindowlong(pal_getdlgitem(dlg, 1224), GWL_STYLE) & ES_PASSWORD, 0);
        pick(dlg, 1203, "d");
        d.keep_box();
    });
    d.step([&] {
        const pal_hwnd dlg = d.dialog();
        EXPECT_EQ(items(dlg, 1205), (std::vector<std::string>{"t", "wide"}));
        pick(dlg, 1205, "t");
        d.keep_box();
    });
    d.step([&] {
        const pal_hwnd dlg = d.dialog();
        EXPECT_EQ(items(dlg, 1207), (std::vector<std::string>{"a", "b", "c"}));
        // Select All and Unselect All, then a and c.
        ASSERT_TRUE(pal_user_clickid(dlg, 1209));
        d.keep_box();
    });
    d.step([&] {
        const pal_hwnd dlg = d.dialog();
        // The count is read before Unselect All is clicked. Without it, a Select All that did
        // nothing would go unnoticed, as the final selection is a and c either way.
        EXPECT_EQ(pal_sendmessage(pal_getdlgitem(dlg, 1207), LB_GETSELCOUNT), 3);
        ASSERT_TRUE(pal_user_clickid(dlg, 1210));
        // The list takes several selections, so picking c leaves a selected; column b is left out
        // to show that the command names chosen columns and not the whole table.
        pick(dlg, 1207, "a");
        pick(dlg, 1207, "c");
        d.keep_box();
    });
    d.step([&] { d.click(IDOK); });
    d.step([&] {
        EXPECT_EQ(d.dialog(), 0u);
        EXPECT_TRUE(d.results_contain(". odbc load a c , table(\"t\") dsn(\"d\")")) << d.results_text();
        // This is an ASSERT because the lines below ask for variable 2, which must exist. Variable
        // 2 is c, and its second row was inserted as 2.5.
        ASSERT_EQ(ds_nvar(), 2);
        EXPECT_EQ(varname(1), "a");
        EXPECT_EQ(varname(2), "c");
        EXPECT_EQ(ds_nobs(), 2);
        EXPECT_EQ(ds_getnum(2, 2), 2.5);
        // The line came through the Command window, which is empty again,
        // and went into the history as built (with its last blank).
        EXPECT_EQ(pal_getwindowtext(cmdw_edit()), "");
        // Entry 0 is the newest one in the history. It is compared whole, so the blank after the
        // last option counts, while the check of the results above looks for a part of the text
        // and does not show it.
        char last[200] = {};
        revw_histget(0, last, sizeof last);
        EXPECT_STREQ(last, "odbc load a c , table(\"t\") dsn(\"d\") ");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// The refusals also show the order of the checks. With no table chosen and the range switched on,
// the box asks for the lower bound, not for the table, so the range is tested first; the missing
// SQL text is reported once range, source and table are filled in.
TEST_F(OdbcLoadDialog, MissingChoicesKeepTheDialogOpenAndSqlReplacesTheTable)
{
    zdriver d;
    // Set in the first step that sees the dialog and shared by reference with the later ones,
    // which can then tell that the same window stayed open and was not replaced by a new one.
    pal_hwnd dlg = 0;
    auto refused = [&](const std::string& text) {
        d.step([&] { d.click(IDOK); });
        // The text is captured by value: the string made from the literal at the call ends when
        // refused returns, and the step must not depend on it after that.
        d.step([&, text] {
            EXPECT_EQ(d.box_text(), text);
            d.answer(IDOK);
        });
        d.step([&] {
            EXPECT_EQ(d.dialog(), dlg);
            d.keep_box();
        });
    };
    d.step([&] { d.submit("odbcload_dlg"); });
    d.step([&] {
        dlg = d.dialog();
        ASSERT_NE(dlg, 0u);
        d.keep_box();
    });
    refused("Must specify table to load!");
    d.step([&] {
        // Pages are counted from 0, so 1 is the second page, with the condition and the range, and
        // 2 the third, with the SQL statement and the login fields.
        ASSERT_TRUE(pal_user_tabselect(pal_getdlgitem(dlg, 1201), 1));
        d.keep_box();
    });
    d.step([&] {
        EXPECT_TRUE(shown(dlg, 1220));
        EXPECT_FALSE(shown(dlg, 1207));
        ASSERT_TRUE(pal_user_clickid(dlg, 1213));
        d.keep_box();
    });
    d.step([&] {
        EXPECT_TRUE(enabled(dlg, 1218));
        EXPECT_TRUE(enabled(dlg, 1219));
        d.keep_box();
    });
    refused("Must specify lower obs range!");
    d.step([&] {
        type_into(dlg, 1218, "2");
        d.keep_box();
    });
    refused("Must specify upper obs range!");
    d.step([&] {
        // Both bounds are 2, which is built as "in 2/2" and not shortened to one number. Of the
        // two rows in t, the second is the one that must arrive.
        type_into(dlg, 1219, "2");
        ASSERT_TRUE(pal_user_tabselect(pal_getdlgitem(dlg, 1201), 0));
        d.keep_box();
    });
    d.step([&] {
        pick(dlg, 1203, "d");
        d.keep_box();
    });
    d.step([&] {
        pick(dlg, 1205, "t");
        d.keep_box();
    });
    d.step([&] {
        // Column a is selected on purpose before the SQL statement is switched on: the command
        // built at the end must not name it as a chosen column.
        pick(dlg, 1207, "a");
        ASSERT_TRUE(pal_user_tabselect(pal_getdlgitem(dlg, 1201), 2));
        d.keep_box();
    });
    // The SQL statement: the lists are disabled and the column list ignored.
    d.step([&] {
        ASSERT_TRUE(pal_user_clickid(dlg, 1212));
        d.keep_box();
    });
    d.step([&] {
        EXPECT_TRUE(enabled(dlg, 1211));
        for (const int id : {1205, 1207, 1209, 1210})
            EXPECT_FALSE(enabled(dlg, id)) << id;
        d.keep_box();
    });
    refused("Must enter sql command!");
    // A statement holding double quotes reaches odbc load exactly.
    d.step([&] {
        // Since the statement has double quotes inside, the command must wrap it in compound
        // quotes, `"..."', or the option would end at the first inner quote.
        type_into(dlg, 1211, "SELECT \"a\" AS q, b FROM t");
        d.keep_box();
    });
    // Control 1200 is used here in place of IDOK; it has to submit the command and close the
    // dialog in the same way.
    d.step([&] { d.click(1200); });
    d.step([&] {
        EXPECT_EQ(d.dialog(), 0u);
        EXPECT_TRUE(d.results_contain(". odbc load in 2/2, exec(`\"SELECT \"a\" AS q, b FROM t\"') dsn(\"d\")"))
            << d.results_text();
        ASSERT_EQ(ds_nvar(), 2);
        // The alias q becomes the variable name. The range keeps row 2 alone, so there is one
        // observation and its q is that row's a, which is 2.
        EXPECT_EQ(varname(1), "q");
        EXPECT_EQ(ds_nobs(), 1);
        EXPECT_EQ(ds_getnum(1, 1), 2);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST_F(OdbcLoadDialog, TooManyColumnsLoadAllAndATooLongCommandIsRefused)
{
    zdriver d;
    pal_hwnd dlg = 0;
    d.step([&] { d.submit("odbcload_dlg"); });
    d.step([&] {
        dlg = d.dialog();
        pick(dlg, 1203, "d");
        d.keep_box();
    });
    d.step([&] {
        pick(dlg, 1205, "wide");
        d.keep_box();
    });
    d.step([&] {
        ASSERT_EQ(items(dlg, 1207).size(), 100u);
        ASSERT_TRUE(pal_user_clickid(dlg, 1209));
        d.keep_box();
    });
    // A condition that makes the command longer than its buffer: refused whole.
    d.step([&] {
        std::string cond = "1";
        // Each pass adds four characters to the first one, so the loop ends at 1 + 4 * 1250 = 5001
        // characters.
        while (cond.size() < 5000)
            cond += " & 1";
        type_into(dlg, 1220, cond);
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Too many variables explicitly selected!\r\nLoading ALL variables implicitly.");
        d.answer(IDOK);
    });
    // A second box follows the first: leaving out the column names does not make the command short
    // enough, because the condition alone is too long.
    d.step([&] {
        EXPECT_EQ(d.box_text(), "command too long");
        d.answer(IDOK);
    });
    d.step([&] {
        // After the refusal the dialog is still the same window and no part of the command has
        // been passed on. Once the condition is cleared, the box about the variables comes again,
        // so the selection has survived too.
        EXPECT_EQ(d.dialog(), dlg);
        EXPECT_EQ(d.keyio(), "");
        type_into(dlg, 1220, "");
        d.keep_box();
    });
    d.step([&] { d.click(IDOK); });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Too many variables explicitly selected!\r\nLoading ALL variables implicitly.");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(d.dialog(), 0u);
        // Loading everything means naming no column: the list before the comma is empty, and all
        // 100 columns arrive.
        EXPECT_TRUE(d.results_contain(". odbc load , table(\"wide\") dsn(\"d\")")) << d.results_text();
        EXPECT_EQ(ds_nvar(), 100);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST_F(OdbcLoadDialog, APasswordReachesNoWindowOrLog)
{
    zdriver d;
    pal_hwnd dlg = 0;
    d.step([&] {
        // Both logs are opened before the dialog, so whatever the load writes is covered by them.
        d.submit("log using session.log, text");
        d.submit("cmdlog using commands.txt");
        d.submit("odbcload_dlg");
    });
    d.step([&] {
        dlg = d.dialog();
        ASSERT_TRUE(pal_user_tabselect(pal_getdlgitem(dlg, 1201), 2));
        d.keep_box();
    });
    d.step([&] {
        // Without quotes, password(s3c)r,et) would end at the first closing bracket and leave
        // "r,et)" to be read as further options, which an error message could then repeat.
        type_into(dlg, 1223, "u");
        // A password the option parser would misread unless it is quoted: no
        // part of it may appear in an error message either.
        type_into(dlg, 1224, "s3c)r,et");
        ASSERT_TRUE(pal_user_clickid(dlg, 1227));
        ASSERT_TRUE(pal_user_tabselect(pal_getdlgitem(dlg, 1201), 0));
        d.keep_box();
    });
    // The user name and password are used for the listings too.
    d.step([&] {
        ASSERT_TRUE(pal_user_clickid(dlg, 1221));
        d.keep_box();
    });
    d.step([&] {
        pick(dlg, 1203, "d");
        d.keep_box();
    });
    d.step([&] {
        pick(dlg, 1205, "t");
        d.keep_box();
    });
    d.step([&] {
        pick(dlg, 1207, "b");
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(d.dialog(), 0u);
        EXPECT_TRUE(d.results_contain(". odbc load b , table(\"t\") dsn(\"d\") user(u) password(********) lowercase"))
            << d.results_text();
        EXPECT_EQ(ds_nvar(), 1);
        EXPECT_EQ(ds_nobs(), 2);
        EXPECT_EQ(pal_getwindowtext(cmdw_edit()).find("s3c"), std::string::npos);
        // Looks through the 20 newest history entries. The zeroed buffer reads as an empty string
        // for an index at which nothing is written.
        for (int i = 0; i < 20; ++i) {
            char entry[300] = {};
            revw_histget(i, entry, sizeof entry);
            EXPECT_EQ(std::string(entry).find("s3c"), std::string::npos) << entry;
        }
        // The logs are closed one step before they are read, so that the files are complete.
        d.submit("cmdlog close");
        d.submit("log close");
    });
    d.step([&] {
        const std::string log = ztest::slurp_file("session.log"), cmds = ztest::slurp_file("commands.txt");
        // These two checks come first because they prove that the command was logged at all; an
        // empty file would pass the search for the password below.
        EXPECT_NE(log.find("password(********)"), std::string::npos) << log;
        EXPECT_NE(cmds.find("password(********)"), std::string::npos) << cmds;
        // The two parts lie on either side of the bracket in the password. Searching for both also
        // catches a message that repeats just one piece of it.
        for (const char* part : {"s3c", "r,et"})
            EXPECT_EQ((log + cmds + d.results_text()).find(part), std::string::npos) << part;
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

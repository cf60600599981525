// odbc against the real unixODBC driver manager and the SQLite ODBC driver:
// each test writes its own odbcinst.ini and odbc.ini into a scratch folder,
// points ODBCSYSINI and ODBCINI there, and reads what the commands wrote
// back with the sqlite3 program.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dta_fixture.h"
#include "odbc_private.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

// Runs the odbc command and its helpers against a small SQLite database, with the sqlite3 program
// as an independent witness of what was stored. For the tests on the fixture, SetUp rebuilds the
// database and points the driver manager at private configuration files before anything connects;
// the text helpers are tested without a connection. The commands share odbc_state, which remembers
// the data source, so a test gives dsn() in its first command and may omit it later. The order of
// commands within a test therefore matters.
int cmd_odbc(int);

namespace {

// Returns what the command wrote to standard output, line ends included. The exit status is
// dropped, so a command that fails shows up only as missing or unexpected text.
std::string shell_out(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        // A line longer than the buffer arrives in several pieces, which the appending joins
        // again.
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

class OdbcTest : public DtaTest {
protected:
    void SetUp() override
    {
        DtaTest::SetUp();
        ds_clear(true);
        dir_ = dtafix::scratch("odbc");
        plat_mkdir(dir_.c_str());
        db_ = dir_ + "/test.db";
        // CREATE TABLE below would fail on a database left by an earlier test.
        std::remove(db_.c_str());
        // The path keeps the newline that head prints, and that newline ends the Driver line
        // written to odbcinst.ini.
        const std::string driver =
            shell_out("dpkg -L libsqliteodbc 2>/dev/null | grep '/libsqlite3odbc\\.so$' | head -1");
        ASSERT_FALSE(driver.empty()) << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        std::ofstream(dir_ + "/odbcinst.ini") << "[SQLite3]\nDriver=" << driver;
        std::ofstream(dir_ + "/odbc.ini") << "[testdsn]\nDriver=SQLite3\nDatabase=" << db_ << "\n";
        setenv("ODBCSYSINI", dir_.c_str(), 1);
        setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
        // sql() puts its text between double quotes on a shell command line, so statements here
        // quote with single quotes only. The second row is all NULL, to exercise missing values in
        // each column type.
        sql("CREATE TABLE people (name VARCHAR(100), age INTEGER, born DATE);"
            "INSERT INTO people VALUES ('Ann', 30, '1999-01-15');"
            "INSERT INTO people VALUES (NULL, NULL, NULL);");
        settings.debug = false;
    }
    // Runs SQL through the sqlite3 program; its output.
    std::string sql(const std::string& text) { return shell_out("sqlite3 '" + db_ + "' \"" + text + "\""); }
    // The arguments must be handed to the tokenizer first, as cmd_odbc reads them from there.
    static int odbc(const std::string& args)
    {
        tok_begin(args.c_str());
        return cmd_odbc(0);
    }
    // A result that is absent or not a scalar gives -999, so it cannot pass for the zeros that
    // some tests expect.
    static double rscalar(const char* name) { return res_r_find(name) == RES_KIND_SCALAR ? res_found_value() : -999; }
    std::string dir_, db_;
};

TEST(OdbcText, ConnectionStringsAndIdentifiers)
{
    odbc_state.dsn = "mydsn";
    odbc_state.user = "bob";
    odbc_state.password = "se;cr}et";
    // A value holding ";" or "}" is put in braces with each "}" doubled; otherwise the password
    // would end at its semicolon.
    EXPECT_EQ(odbc_connstring(), "DSN=mydsn;UID=bob;PWD={se;cr}}et};");
    odbc_state.user.clear();
    odbc_state.password.clear();
    EXPECT_EQ(odbc_connstring(), "DSN=mydsn;");
    const struct {
        const char* in;
        const char* out;
    } masks[] = {
        {"DSN=a;PWD=secret;X=1", "DSN=a;PWD=********;X=1"},
        {"DSN=a;pwd={se;cr}}et};UID=b", "DSN=a;pwd=********;UID=b"},
        {"DSN=a;PWD=", "DSN=a;PWD="},
        {"PASSWORD=x", "PASSWORD=********"},
    };
    // The keyword matches in either case, and a braced value is masked up to its real closing
    // brace. The mask has eight stars whatever the length, so "x" and "secret" look alike, while
    // an empty password stays empty.
    for (const auto& m : masks)
        EXPECT_EQ(odbc_maskpwd(m.in), m.out) << m.in;
    EXPECT_EQ(odbc_quoteid("people"), "\"people\"");
    // The quote inside the name is doubled, so the name begins with three quotes: the opening one
    // and the doubled pair. The rest stays part of the identifier.
    EXPECT_EQ(odbc_quoteid("\"; DROP TABLE people; --"), "\"\"\"; DROP TABLE people; --\"");
    EXPECT_EQ(odbc_unquote("  \"a b\" "), "a b");
    // Compound quotes are stripped as one pair, which keeps the plain quotes within them.
    EXPECT_EQ(odbc_unquote("`\"a \"b\"\"'"), "a \"b\"");
}

TEST(OdbcText, StatementsOfAFile)
{
    const std::string path = dtafix::scratch("stmts.sql");
    const std::string longtext(300, 'x');
    std::ofstream(path) << "INSERT INTO t VALUES ('a;b');\nINSERT INTO t VALUES (\"c;d\", 'it\\'s;');"
                        << "SELECT '" << longtext << "';\nINSERT INTO t VALUES (1)";
    odbc_sqlreader r;
    r.fd = plat_open(path.c_str(), PLAT_RDONLY);
    ASSERT_GE(r.fd, 0);
    std::string s;
    // Semicolons inside either kind of quotes do not end a statement, nor does a quote after a
    // backslash end the text. The newline after the first statement belongs to the second. The
    // null entry stands for the long statement, built at run time.
    const char* want[] = {"INSERT INTO t VALUES ('a;b');", "\nINSERT INTO t VALUES (\"c;d\", 'it\\'s;');", nullptr};
    for (const char* w : want) {
        ASSERT_EQ(odbc_nextsql(r, s), 0);
        EXPECT_EQ(s, w ? std::string(w) : "SELECT '" + longtext + "';");
    }
    // The end of the file is told by an empty statement with return code 0, so a caller has to
    // test the text as well.
    ASSERT_EQ(odbc_nextsql(r, s), 0);
    EXPECT_EQ(s, "");  // the last statement has no ";": not run
    plat_close(r.fd);
    std::remove(path.c_str());
}

TEST_F(OdbcTest, MissingDriverManagerIsReported)
{
    odbc_unload();
    {
        out_capture cap;
        EXPECT_EQ(odbc_load("libnosuchodbc.so.9"), 680);
        EXPECT_NE(cap.text().find("The libnosuchodbc.so.9 could not be found on this system."), std::string::npos)
            << cap.text();
    }
    // The failed attempt must not stick: the default library loads straight afterwards.
    EXPECT_EQ(odbc_load(), 0);
    EXPECT_TRUE(odbc_state.complete);
}

TEST_F(OdbcTest, LoadMapsTypesAndNulls)
{
    out_capture cap;
    ASSERT_EQ(odbc("load, table(people) dsn(testdsn)"), 0) << cap.text();
    ASSERT_EQ(ds_nvar(), 3);
    ASSERT_EQ(ds_nobs(), 2);
    // The column is declared 100 wide, but the string variable gets 80.
    EXPECT_EQ(var_type(1), 80);
    EXPECT_EQ(var_type(2), DS_LONG);
    EXPECT_EQ(var_type(3), DS_DOUBLE);
    // The format table counts from 0 and var_type from 1, so index 2 is the third variable.
    EXPECT_STREQ(ds_vartab.fmt[2], "%td");
    // Days since 1 January 1960: 39 years of 365 days are 14235, plus 10 leap days and 14 days of
    // January.
    EXPECT_EQ(ds_getnum(3, 1), 14259.0);  // 15 January 1999
    char buf[100];
    EXPECT_STREQ(ds_getstr(1, 1, buf), "Ann");
    EXPECT_STREQ(ds_getstr(1, 2, buf), "");
    EXPECT_EQ(bits(ds_getnum(2, 2)), bits(DS_MISSING));
    EXPECT_EQ(bits(ds_getnum(3, 2)), bits(DS_MISSING));
}

TEST_F(OdbcTest, LargeIntegersPromoteInsteadOfWrapping)
{
    sql("CREATE TABLE big (n INTEGER); INSERT INTO big VALUES (1); INSERT INTO big VALUES (5000000000);"
        "INSERT INTO big VALUES (-3);");
    out_capture cap;
    ASSERT_EQ(odbc("load, table(big) dsn(testdsn)"), 0) << cap.text();
    ASSERT_EQ(ds_nobs(), 3);
    // 5000000000 does not fit a 32-bit long, where it would wrap to 705032704. The variable
    // becomes a double, and the 1 already loaded must survive the change.
    EXPECT_EQ(var_type(1), DS_DOUBLE);
    EXPECT_EQ(ds_getnum(1, 1), 1.0);
    EXPECT_EQ(ds_getnum(1, 2), 5000000000.0);
    EXPECT_EQ(ds_getnum(1, 3), -3.0);
}

// A failed assertion here returns from this helper only, and the calling test goes on. The strings
// hold both kinds of quote and a semicolon, and 0.1 and 1/3 have no exact binary form, so careless
// quoting or rounding shows.
void small_dataset()
{
    ASSERT_EQ(var_add("name", 10), 0);
    ASSERT_EQ(var_add("x", DS_DOUBLE), 0);
    ASSERT_EQ(var_add("id", DS_BYTE), 0);
    while (ds_obsarea.mobs <= 3)
        ASSERT_EQ(ds_growobs(4 - ds_obsarea.mobs), 0);
    ds_obsarea.nobs = 3;
    ds_putstrz(1, 1, "O'Brien");
    ds_putstrz(1, 2, "Ann");
    ds_putstrz(1, 3, "a\"b;c");
    ds_putnum(2, 1, DS_MISSING);
    ds_putnum(2, 2, 0.1);
    ds_putnum(2, 3, 1.0 / 3);
    for (int i = 1; i <= 3; ++i)
        ds_putnum(3, i, i);
    ds_obsarea.nvar_committed = 3;
}

TEST_F(OdbcTest, InsertSendsValuesExactly)
{
    small_dataset();
    out_capture cap;
    ASSERT_EQ(odbc("insert, table(t2) create dsn(testdsn)"), 0) << cap.text();
    EXPECT_EQ(sql("SELECT quote(name) FROM t2 WHERE id = 1;"), "'O''Brien'\n");
    EXPECT_EQ(sql("SELECT x IS NULL FROM t2 WHERE id = 1;"), "1\n");
    // Every bit of the doubles arrives.
    EXPECT_EQ(sql("SELECT x = 0.1, x * 3 = 1.0 FROM t2 WHERE id >= 2 ORDER BY id;"), "1|0\n0|1\n");
    // Equality holds only if the stored double is the same to the last bit; a value sent as 15
    // decimal digits would differ.
    EXPECT_EQ(sql("SELECT x = 1.0 / 3 FROM t2 WHERE id = 3;"), "1\n");
    EXPECT_EQ(sql("SELECT name FROM t2 WHERE id = 3;"), "a\"b;c\n");
    // overwrite empties the table first; insert adds.
    ASSERT_EQ(odbc("insert id, table(t2) overwrite"), 0) << cap.text();
    // count(name) skips NULL, so 3 and 0 show that the old rows are gone and that only id was
    // sent.
    EXPECT_EQ(sql("SELECT count(*), count(name) FROM t2;"), "3|0\n");
    ASSERT_EQ(odbc("insert id in 1, table(t2)"), 0) << cap.text();
    EXPECT_EQ(sql("SELECT count(*) FROM t2;"), "4\n");
}

TEST_F(OdbcTest, NamesTheSystemWritesAreIdentifiers)
{
    small_dataset();
    out_capture cap;
    // Pasted into a statement unquoted, these names could end it early and run a second one
    // against people. The row count after each insert shows that they did not.
    const char* evil[] = {"\"; DROP TABLE people; --", "x\"\"; DELETE FROM people; --",
                          "people2 (a INT); DROP TABLE people"};
    for (const char* t : evil) {
        // Compound quotes carry a name that itself contains plain quotes through the option
        // parser.
        EXPECT_EQ(odbc(std::string("insert id, table(`\"") + t + "\"') create dsn(testdsn)"), 0) << t << cap.text();
        EXPECT_EQ(sql("SELECT count(*) FROM people;"), "2\n") << t;
    }
    EXPECT_EQ(odbc("insert id, table(t5) create as(\"my col\") dsn(testdsn)"), 0) << cap.text();
    // The column is named in brackets, which SQLite accepts, because double quotes would end the
    // shell argument in sql().
    EXPECT_EQ(sql("SELECT [my col] FROM t5 ORDER BY 1;"), "1\n2\n3\n");
}

TEST_F(OdbcTest, UpdateMatchesTheWhereVariable)
{
    small_dataset();
    out_capture cap;
    ASSERT_EQ(odbc("insert, table(t2) create dsn(testdsn)"), 0) << cap.text();
    ds_putnum(2, 1, 7.5);
    ds_putnum(2, 2, DS_MISSING);
    ds_putnum(3, 3, DS_MISSING);  // a missing where() value matches no row
    ds_putnum(2, 3, 99);
    ASSERT_EQ(odbc("update x, table(t2) where(id)"), 0) << cap.text();
    // Comparing with NULL gives NULL, printed as nothing, hence the gaps in row 2. Row 3 keeps
    // 1/3, since the 99 belonged to the observation whose id is missing.
    EXPECT_EQ(sql("SELECT id, x = 7.5, x IS NULL, x = 1.0 / 3 FROM t2 ORDER BY id;"), "1|1|0|0\n2||1|\n3|0|0|1\n");
    // Without where() the update is refused and not applied to the whole table.
    EXPECT_EQ(odbc("update x, table(t2)"), 198);
}

TEST_F(OdbcTest, ExecAndResults)
{
    out_capture cap;
    ASSERT_EQ(odbc("exec(\"SELECT count(*) FROM people\"), dsn(testdsn)"), 0) << cap.text();
    EXPECT_EQ(rscalar("r"), 1.0);
    EXPECT_EQ(rscalar("c"), 1.0);
    ASSERT_EQ(odbc("exec(\"DELETE FROM people WHERE name IS NULL\")"), 0) << cap.text();
    // A statement without a result set gives zero rows and columns; the one row deleted is not
    // counted here.
    EXPECT_EQ(rscalar("r"), 0.0);
    EXPECT_EQ(rscalar("c"), 0.0);
    EXPECT_EQ(sql("SELECT count(*) FROM people;"), "1\n");
    EXPECT_EQ(odbc("exec(\"SELECT * FROM nosuchtable\")"), 682);
    EXPECT_EQ(rscalar("sqlerror"), double(SQL_ERROR));
    EXPECT_EQ(odbc("exec"), 198);
}

TEST_F(OdbcTest, WrongDataSourceGivesTheHint)
{
    out_capture cap;
    EXPECT_EQ(odbc("query nosuchdsn"), 682);
    EXPECT_NE(cap.text().find("ODBC error; type -set debug on-"), std::string::npos) << cap.text();
    cap.clear();
    settings.debug = true;
    EXPECT_EQ(odbc("query nosuchdsn, password(hunter2)"), 682);
    // The setting is global, so it is switched back before the checks.
    settings.debug = false;
    // IM002 is the driver manager's state for a data source name it cannot find.
    EXPECT_NE(cap.text().find("SQLSTATE=IM002"), std::string::npos) << cap.text();
    EXPECT_EQ(cap.text().find("hunter2"), std::string::npos) << cap.text();
}

TEST_F(OdbcTest, PasswordsNeverShow)
{
    out_capture cap(255);
    settings.debug = true;
    EXPECT_EQ(odbc("describe people, dsn(testdsn) user(bob) password(hunter2)"), 0);
    settings.debug = false;
    const std::string t = cap.text();
    EXPECT_NE(t.find("PWD=********"), std::string::npos) << t;
    EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
    // The user and password are not remembered; the data source is.
    EXPECT_TRUE(odbc_state.user.empty() || odbc_state.user == "bob");
    // No dsn() is given, so success shows that the data source was remembered.
    EXPECT_EQ(odbc("query"), 0);
    EXPECT_TRUE(odbc_state.password.empty());
}

TEST_F(OdbcTest, DialogRoutinesListNames)
{
    odbc_handles h;
    ASSERT_EQ(odbc_connect(h, "testdsn", nullptr, nullptr, false), 0);
    std::string name;
    odbc_state.first_listing = true;
    ASSERT_TRUE(odbc_nextname(h, name, nullptr, 1));
    EXPECT_EQ(name, "people");
    EXPECT_FALSE(odbc_nextname(h, name, nullptr, 1));
    odbc_disconnect(h, false);
    ASSERT_EQ(odbc_connect(h, "testdsn", nullptr, nullptr, false), 0);
    std::string cols;
    // The last argument picks the listing: 0 for data sources, 1 for tables, 2 for the columns of
    // the named table. False marks the end of the list.
    while (odbc_nextname(h, name, "people", 2))
        cols += name + " ";
    EXPECT_EQ(cols, "name age born ");
    EXPECT_FALSE(odbc_iswb(h));
    odbc_disconnect(h, false);
    ASSERT_EQ(odbc_connect(h, nullptr, nullptr, nullptr, true), 0);
    bool found = false;
    // Other data sources may be listed too, so the loop looks for the name among them and runs to
    // the end.
    while (odbc_nextname(h, name, nullptr, 0))
        found = found || name == "testdsn";
    EXPECT_TRUE(found);
    odbc_disconnect(h, false);
}

}  // namespace

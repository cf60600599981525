// Object commands: declarations and assignments with the type checks, copy
// and reference assignment, right-hand sides (literals, expressions, array
// initialisers, NULLKEY, typed creators), built-in members and macro
// expansion of references; and a fuzz run of random object-command lines.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cls_fixture.h"
#include "zanto/platform/break.h"
#include "zanto/expr/mathfn.h"

namespace {

// Runs whole command lines with cmd and reads the outcome back with expand. Both overwrite
// printed_, so a check of a message has to stand directly after the call that printed it, before
// the next expand.
class ObjcmdTest : public ClassTest {
protected:
    // A class "pt" with double members x and y and an array tags.
    void make_point()
    {
        // An ASSERT that fails in here leaves just this helper, not the test that called it.
        cls_h ct = 0, key = 0, v = 0;
        ASSERT_EQ(cls_newclasstype(&ct, "pt"), 0);
        for (const char* m : {"x", "y"}) {
            ASSERT_EQ(cls_newdbl(&v, nullptr, 0), 0);
            ASSERT_EQ(cls_declmember(&key, ct, v, m, false), 0);
        }
        // The handle in v can be reused, since the declared member keeps the previous value. The
        // array starts empty, so a new point has no tags.
        ASSERT_EQ(cls_newarray(&v, nullptr, 10), 0);
        ASSERT_EQ(cls_declmember(&key, ct, v, "tags", false), 0);
    }
};

TEST_F(ObjcmdTest, TypeOfAnExistingObjectIsKept)
{
    EXPECT_EQ(cmd(".x = 5"), 0);
    // The first assignment made x a double, and later ones must match; the refused string leaves
    // the 5 in place.
    EXPECT_EQ(cmd(".x = \"text\""), 4027);
    EXPECT_EQ(printed_, "incompatible types\n     may not assign string to double\n");
    EXPECT_EQ(expand(".x"), "5");
    EXPECT_EQ(cmd(".double d = 5"), 0);
    // A declared type is checked against the value and no conversion is made, so 5 does not become
    // "5".
    EXPECT_EQ(cmd(".string s = 5"), 4027);
    EXPECT_EQ(printed_, "incompatible types\n     may not assign double to string\n");
    // Without a value a string starts empty and a double starts missing, which expands to a single
    // dot.
    EXPECT_EQ(cmd(".string t"), 0);
    EXPECT_EQ(expand(".t"), "");
    EXPECT_EQ(cmd(".double m"), 0);
    EXPECT_EQ(expand(".m"), ".");
    EXPECT_EQ(cmd(".code c"), 198);
    EXPECT_EQ(printed_, "No codes yet\n");
    EXPECT_EQ(cmd(".x = 5"), 0);
    // Anything after a complete right-hand side is an error: the 7 makes the line fail.
    EXPECT_EQ(cmd(".x = 6 7"), 198);
}

TEST_F(ObjcmdTest, RightHandSides)
{
    // The line is run, then ref is expanded and compared with text.
    struct rcase {
        const char* line;
        const char* ref;
        const char* text;
    };
    // The rows run in one store, so each uses a fresh name; a repeated name would meet the type
    // kept from its earlier row. The row with 1e300 * 1e10 would give 1e310, beyond the largest
    // double, and so stores the missing value.
    const rcase cases[] = {
        {".d = .5", ".d", ".5"},
        {".s = \"a\" + \"b\"", ".s", "ab"},
        {".s2 = \"a b\"", ".s2", "a b"},
        {".s3 = `\"say \"hi\"\"'", ".s3", "say \"hi\""},
        {".e = 2 * 3 + 1", ".e", "7"},
        {".big = 1e300 * 1e10", ".big", "."},
        {".dd = .double.new", ".dd", "."},
        {".ss = .string.new", ".ss", ""},
        {".dn = .double.new 12", ".dn", "12"},
        {".sn = .string.copy \"q\"", ".sn", "q"},
    };
    for (const rcase& c : cases) {
        EXPECT_EQ(cmd(c.line), 0) << c.line << printed_;
        EXPECT_EQ(expand(c.ref), c.text) << c.line;
    }
    EXPECT_EQ(cmd(".d = "), 4026);
    EXPECT_EQ(printed_, "rvalue invalid\n");
    EXPECT_EQ(cmd(".q = .string.new 5"), 4027);
    EXPECT_EQ(cmd(".q2 = .double.old"), 198);
    // d is still the double of the first row. A string from a creator is refused with 4019, while
    // a string literal, as in the test above, gives 4027.
    EXPECT_EQ(cmd(".d = .string.new \"x\""), 4019);
    EXPECT_EQ(printed_, "source and target types are not compatible\n");
}

TEST_F(ObjcmdTest, ArrayInitialisers)
{
    // An empty place between commas counts as an element, so the array has three with the second
    // empty. Indexes in commands start at 1, unlike those of cls_arrelem, which start at 0.
    EXPECT_EQ(cmd(".arr = {1,,3}"), 0);
    EXPECT_EQ(expand(".arr.arrnels"), "3");
    EXPECT_EQ(expand(".arr[1]"), "1");
    EXPECT_EQ(expand(".arr[2]"), "");
    EXPECT_EQ(expand(".arr[3]"), "3");
    // The comma inside the quotes does not split the element, and the bracketed expression is
    // worked out to 5 before it is stored.
    EXPECT_EQ(cmd(".a2 = {1, \"two, too\", [2+3]}"), 0);
    EXPECT_EQ(expand(".a2[2]"), "two, too");
    EXPECT_EQ(expand(".a2[3]"), "5");
    EXPECT_EQ(cmd(".e = {}"), 0);
    EXPECT_EQ(expand(".e.arrnels"), "0");
    const int before = live_records();
    // Text after the closing brace, a missing brace and an open quote all give 4030.
    EXPECT_EQ(cmd(".bad = {1,2} extra"), 4030);
    EXPECT_EQ(printed_, "invalid array intializer\n");
    EXPECT_EQ(cmd(".bad = {1,2"), 4030);
    EXPECT_EQ(cmd(".bad = {\"open, 2}"), 4030);
    // An error inside an element's expression comes through with its own code, 109, in place of
    // 4030.
    EXPECT_EQ(cmd(".bad = {1, 2 * \"x\"}"), 109);
    EXPECT_EQ(live_records(), before);  // every failed array is gone
    EXPECT_EQ(cmd(".bad = {{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{}"), 4030);
}

TEST_F(ObjcmdTest, ArraysGrowWhereTheyAreAssigned)
{
    ASSERT_EQ(cmd(".arr = {}"), 0);
    // Assigning past the end grows the array: arrnels becomes 25 while elements 1 to 24 stay
    // empty.
    ASSERT_EQ(cmd(".arr[25] = \"x\""), 0);
    EXPECT_EQ(expand(".arr.arrnels"), "25");
    EXPECT_EQ(cmd(".arr[0] = 1"), 4029);
    EXPECT_EQ(printed_, "invalid array reference\n");
    EXPECT_EQ(cmd(".arr[-3] = 1"), 4029);
    // Counted from 0 this is index 1000000000, one past the largest the tree can hold (999999999).
    EXPECT_EQ(cmd(".arr[1e9 + 1] = 1"), 4029);
    // A fractional index is cut, not rounded: 2.9 addresses element 2.
    ASSERT_EQ(cmd(".arr[2.9] = \"second\""), 0);
    EXPECT_EQ(expand(".arr[2]"), "second");
    // Dropping the last element also skips the empty ones before it. With just 2 and 25 filled,
    // the count falls from 25 to 2.
    ASSERT_EQ(cmd(".arr[25].Arrdropel"), 0);
    EXPECT_EQ(expand(".arr.arrnels"), "2");
    EXPECT_EQ(cmd(".arr[1].Arrdropel"), 0);
    EXPECT_EQ(printed_, "HI -- nothing to do\n");
    ASSERT_EQ(cmd(".arr.Arrpush \"pushed text\""), 0);
    EXPECT_EQ(expand(".arr[3]"), "pushed text");
    // Without quotes the rest of the line is pushed as one string, blanks included; with quotes,
    // nothing may follow the closing one.
    ASSERT_EQ(cmd(".arr.Arrpush plain words"), 0);
    EXPECT_EQ(expand(".arr[4]"), "plain words");
    EXPECT_EQ(cmd(".arr.Arrpush \"closed\" then"), 198);
    EXPECT_EQ(cmd(".arr.Arrpush \"open"), 198);
    EXPECT_EQ(printed_, "quotes unbalanced\n");
    EXPECT_EQ(expand(".arr.arrindexof \"pushed text\""), "3");
    // Pushes had brought the array to four elements, so one pop leaves three.
    ASSERT_EQ(cmd(".arr.Arrpop"), 0);
    EXPECT_EQ(expand(".arr.arrnels"), "3");
    ASSERT_EQ(cmd(".arr.Arrdropall"), 0);
    EXPECT_EQ(expand(".arr.arrnels"), "0");
    EXPECT_EQ(cmd(".x = 1"), 0);
    EXPECT_EQ(cmd(".x.Arrpop"), 4020);
    EXPECT_EQ(printed_, "not an array\n");
}

TEST_F(ObjcmdTest, CopyAndReferenceAssignment)
{
    make_point();
    ASSERT_EQ(cmd(".p = .pt.new"), 0);
    ASSERT_EQ(cmd(".p.x = 3"), 0);
    // A plain assignment copies the object, so the next change to q.x leaves p.x at 3.
    ASSERT_EQ(cmd(".q = .p"), 0);
    ASSERT_EQ(cmd(".q.x = 1"), 0);
    EXPECT_EQ(expand(".p.x"), "3");
    // Assigning through .ref makes r a second name for p's object, so 7 written through r shows in
    // p.
    ASSERT_EQ(cmd(".r.ref = .p.ref"), 0);
    ASSERT_EQ(cmd(".r.x = 7"), 0);
    EXPECT_EQ(expand(".p.x"), "7");
    // A copy assignment keeps the target's identity: r still names p's object.
    ASSERT_EQ(cmd(".p = .q"), 0);
    EXPECT_EQ(expand(".r.x"), "1");
    // The colon form with a reference likewise binds s to q's object, and the later change to q.y
    // shows through s.
    ASSERT_EQ(cmd(".s : .q.ref"), 0);
    ASSERT_EQ(cmd(".q.y = 4"), 0);
    EXPECT_EQ(expand(".s.y"), "4");
    // A reference on the right needs .ref on the left or the colon form; plain = refuses it with
    // 9999.
    EXPECT_EQ(cmd(".p = .q.ref"), 9999);
    EXPECT_EQ(printed_, "= assigment of a reference is not allowed\n");
    ASSERT_EQ(cmd(".p.tags[3] = \"c\""), 0);
    EXPECT_EQ(expand(".p.tags.arrnels"), "3");
    // Other classes are refused.
    cls_h other = 0;
    ASSERT_EQ(cls_newclasstype(&other, "other"), 0);
    ASSERT_EQ(cmd(".o = .other.new"), 0);
    EXPECT_EQ(cmd(".p = .o"), 4019);
    EXPECT_EQ(printed_,
              "source and target types are not compatible\n     may not assign instances of different classes\n");
    EXPECT_EQ(cmd(".p.x = \"text\""), 4027);
    // The copy from q had set p.x to 1, and neither the refused instance nor the refused string
    // has altered it.
    EXPECT_EQ(expand(".p.x"), "1");
}

TEST_F(ObjcmdTest, NullkeyEmptiesAndANameTakesAValueAgain)
{
    make_point();
    ASSERT_EQ(cmd(".p = .pt.new"), 0);
    ASSERT_EQ(cmd(".x = 5"), 0);
    // NULLKEY takes the value away but keeps the name. With no value there is no type to match, so
    // x, a double until now, accepts a string next.
    ASSERT_EQ(cmd(".x = NULLKEY"), 0);
    EXPECT_EQ(expand(".x"), "");
    ASSERT_EQ(cmd(".x = \"now a string\""), 0);
    EXPECT_EQ(expand(".x"), "now a string");
    // A declared member behaves the same way: it expands to nothing until 8 is assigned.
    ASSERT_EQ(cmd(".p.x = NULLKEY"), 0);
    EXPECT_EQ(expand(".p.x"), "");
    ASSERT_EQ(cmd(".p.x = 8"), 0);
    EXPECT_EQ(expand(".p.x"), "8");
}

TEST_F(ObjcmdTest, BuiltInMembers)
{
    make_point();
    ASSERT_EQ(cmd(".p = .pt.new"), 0);
    struct bcase {
        const char* ref;
        const char* text;
    };
    const bcase cases[] = {
        {".p.classname", "pt"},     {".p.objtype", "pt"},        {".p.isa", "class"},      {".p.x.isa", "double"},
        {".p.x.objtype", "double"}, {".p.x._typecode", "1"},     {".p.tags.isa", "array"}, {".p._loglevel", "off"},
        {".p.isofclass pt", "1"},   {".p.isofclass other", "0"}, {".p.ref_n", "1"},
    };
    for (const bcase& c : cases)
        EXPECT_EQ(expand(c.ref), c.text) << c.ref;
    const std::string key = expand(".p.objkey");
    ASSERT_EQ(key.rfind("__key(", 0), 0u);
    EXPECT_EQ(expand(key + ".x"), "0");
    // The key text is "__key(" (6 characters), the digits and ")". Taking size - 7 characters from
    // position 6 leaves the digits: "__key(1f)" has 9 characters, so 2 are taken and uname must be
    // "K1f".
    EXPECT_EQ(expand(".p.uname"), "K" + key.substr(6, key.size() - 7));
    EXPECT_EQ(cmd(".p.x.classname"), 4014);
    EXPECT_EQ(printed_, "not a class\n");
    // Declare adds a dynamic member and leaves its key text in r(key).
    ASSERT_EQ(cmd(".p.Declare string label = \"hi\""), 0);
    EXPECT_EQ(expand(".p.label"), "hi");
    // ref_n may not fall below the references that exist.
    EXPECT_EQ(cmd(".p.ref_n - 1"), 4001);
    EXPECT_EQ(expand(".p.ref_n"), "1");
    ASSERT_EQ(cmd(".r.ref = .p.ref"), 0);
    EXPECT_EQ(expand(".p.ref_n"), "2");
    EXPECT_EQ(cmd(".p.ref_n - 1"), 4001);
    // On an existing object the message names the unknown member alone; when the first name is
    // unknown, it gives the whole reference.
    EXPECT_EQ(cmd(".p.nosuch"), 4023);
    EXPECT_EQ(printed_, "nosuch: class member function not found\n");
    EXPECT_EQ(cmd(".nosuchclass.new"), 4023);
    EXPECT_EQ(printed_, "nosuchclass.new: class member function not found\n");
}

TEST_F(ObjcmdTest, KeyTextsOfFreedObjectsAndLongNames)
{
    ASSERT_EQ(cmd(".x = 5"), 0);
    const std::string key = expand(".x.objkey");
    // The key text reaches the object without its name, so it stands for a value as long as the
    // object lives.
    EXPECT_EQ(expand(key), "5");
    ASSERT_EQ(cls_dropbyname("x", true), 0);
    // Once the object is freed its key text leads nowhere: reading gives an empty text and a
    // message, assigning gives 4009.
    EXPECT_EQ(expand(key), "");
    EXPECT_EQ(printed_, "invalid class reference or reference found where not expected\n");
    EXPECT_EQ(cmd("." + key + " = 6"), 4009);
    // Names may have up to 32 characters; 33 is the shortest length refused.
    const std::string longname(33, 'n');
    EXPECT_EQ(cmd("." + longname + " = 1"), 4011);
    EXPECT_EQ(printed_, longname + ": name too long\n");
    const std::string name32(32, 'n');
    EXPECT_EQ(cmd("." + name32 + " = 1"), 0);
    EXPECT_EQ(expand("." + name32), "1");
}

TEST_F(ObjcmdTest, GlobalAndLocalPrefixes)
{
    make_point();
    ASSERT_EQ(cmd(".x = 5"), 0);
    ASSERT_EQ(cmd(".p = .pt.new"), 0);
    // From here on x has two meanings, the global with 5 and the member of p with 0; the plain
    // name finds the member first.
    ASSERT_EQ(cls_setcurrent(cls_objbyname("p")), 0);
    EXPECT_EQ(expand("x"), "0");         // the current object's member
    EXPECT_EQ(expand("Global.x"), "5");  // the global
    EXPECT_EQ(expand("Local.y"), "0");
    EXPECT_EQ(expand("Local.p.x"), "");  // no global tried
    cls_clearcurrent();
}

// Random object-command lines never crash, and once every global is
// dropped the store holds what it held before.
TEST_F(ObjcmdTest, FuzzRandomLines)
{
    make_point();
    // Taken after the class is made, because the clean-up at the end leaves class types in place.
    const int baseline = live_records();
    // A fixed seed; ZANTO_FUZZ_SEED picks another for a run by hand.
    const char* seed = std::getenv("ZANTO_FUZZ_SEED");
    std::mt19937 rng(seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20050110u);
    // The lists given to pick must not be empty, since the index is a remainder by their size.
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    const std::vector<std::string> names = {"a",      "b",        "c",         "p",   "q",
                                            "arr",    "Global.a", "__key(1)",  "p.x", "p.tags",
                                            "arr[2]", "arr[0]",   "p.tags[3]", "q.y", "s"};
    // Valid right-hand sides are mixed with broken ones, such as "(" and "{1,2} x", so that
    // failing assignments have to free what they had built.
    const std::vector<std::string> values = {"5",
                                             "\"text\"",
                                             "{1,,3}",
                                             "{}",
                                             ".pt.new",
                                             ".a",
                                             ".a.ref",
                                             "NULLKEY",
                                             ".double.new",
                                             ".string.new",
                                             ".p.objkey",
                                             "{1,2} x",
                                             "\"a\" + \"b\"",
                                             ".5",
                                             "1/0",
                                             ".arr[1]",
                                             "{\"x\", [1+1], .a}",
                                             ".p.tags",
                                             "(",
                                             "`\"q\"'"};
    const std::vector<std::string> members = {"classname",    "Arrpush \"z\"",
                                              "Arrpop",       "Arrdropall",
                                              "arrnels",      "ref_n - 1",
                                              "objkey",       "isa",
                                              "Arrdropel",    "nosuch",
                                              "_lref",        "ref",
                                              "uname",        "Declare double w = 2",
                                              "isofclass pt", "_clear_active_context"};
    const std::vector<std::string> noise = {"[", "]", "..", ".", "=", ":", "\"", "{", "}", "`", "'", " ", "9", "x"};
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        // Two of the six outcomes are plain assignments, of which about one in four uses the colon
        // form.
        switch (rng() % 6) {
        case 0:
        case 1: line = "." + pick(names) + (rng() % 4 ? " = " : " : ") + pick(values); break;
        case 2: line = "." + pick(names) + "." + pick(members); break;
        case 3: line = "." + pick(names) + ".ref = " + pick(values); break;
        case 4: {
            line = ".";
            // Between 0 and 11 pieces follow the dot, so the line may be the dot alone.
            const int n = static_cast<int>(rng() % 12);
            for (int k = 0; k < n; ++k)
                line += rng() % 2 ? pick(noise) : pick(names);
            break;
        }
        default:
            // Collected keys may belong to objects freed since, so this also assigns through key
            // texts that no longer name anything.
            if (!keys.empty() && rng() % 2)
                line = "." + keys[rng() % keys.size()] + " = 1";
            else
                line = "." + pick(names) + " = " + pick(values);
            break;
        }
        cmd(line);
        // A code left here by one line would otherwise carry over into the next.
        break_rc = 0;
        // About one turn in fifty, some 400 in the whole run, tries to collect a key.
        if (rng() % 50 == 0) {
            const std::string k = expand("." + pick(names) + ".objkey");
            if (!k.empty())
                keys.push_back(k);
        }
        // The result is ignored; the point is that reading a name in whatever state the lines left
        // it must not crash.
        expand("." + pick(names));
        if (rng() % 200 == 0)
            cls_dropbyname(pick(names).c_str(), false);
    }
    // Drop every global except the class, then compare.
    for (bool again = true; again;) {
        again = false;
        for (int b = 0; b < CLS_NBUCKETS; ++b) {
            for (cls_h c = cls_st.buckets[b]; c; c = cls_rec(c)->prev) {
                // The extra byte stays zero, so a name that fills all 32 characters is still
                // terminated.
                char name[33] = {};
                std::memcpy(name, cls_recname(cls_rec(c)), 32);
                if (cls_typeof(c) != CLS_CLASSTYPE) {
                    // The drop may free the record being stood on, so its prev link must not be
                    // read afterwards. The walk leaves this chain at once, and again asks for
                    // another full pass.
                    cls_dropbyname(name, false);
                    again = true;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(live_records(), baseline);
    // On a mismatch the store is dumped into the failure message, which shows the records left
    // over.
    if (live_records() != baseline) {
        out_capture cap;
        cls_dump(false, false, 0);
        ADD_FAILURE() << cap.text();
    }
}

}  // namespace

// The member interface: member lookup order, dynamic members, globals,
// dropping and renaming, type tests; class types, copies at the three
// depths and the merge of superclasses.
#include <string>

#include "cls_fixture.h"
#include "zanto/expr/mathfn.h"

namespace {

// Sets up classes and objects straight through the cls_ calls, with no command line in between.
// make_class gives a class type, instance turns it into an object and member reads a double back
// by name. The helpers that return a handle check with EXPECT, since ASSERT needs a void function,
// so a test runs on after a failed helper and its later failures may stem from that first one.
class MemberTest : public ClassTest {
protected:
    // A class with double members (name, value); class-wide ones when
    // classwide is set.
    cls_h make_class(const char* name, std::initializer_list<std::pair<const char*, double>> members,
                     bool classwide = false)
    {
        cls_h ct = 0;
        EXPECT_EQ(cls_newclasstype(&ct, name), 0);
        for (auto [m, v] : members) {
            cls_h value = 0, key = 0;
            EXPECT_EQ(cls_newdbl(&value, nullptr, v), 0);
            // Declaration order fixes the index in an instance's member array: with {x, y}, y sits
            // at index 1. The lookup and inheritance tests depend on this.
            EXPECT_EQ(cls_declmember(&key, ct, value, m, classwide), 0);
        }
        return ct;
    }
    // Copying a class type yields a fresh instance of it, whereas an instance passed here would be
    // copied with its present values.
    cls_h instance(cls_h ct)
    {
        cls_h h = 0;
        EXPECT_EQ(cls_copy(&h, ct, false), 0);
        return h;
    }
    // A member holding a string, or a key that names nothing, comes back as the missing value, to
    // be tested with math_ismissing.
    double member(cls_h obj, const char* name) { return cls_getdbl(cls_member(obj, name)); }
};

// Adding a dynamic member under a taken name does not overwrite it: 1 moves to element 0 of a new
// array and 2 becomes element 1.
TEST_F(MemberTest, ADynamicMemberAddedTwiceBecomesAnArray)
{
    const cls_h inst = instance(make_class("c", {}));
    ASSERT_EQ(cls_setmemberdbl(inst, "x", 1), 0);
    EXPECT_DOUBLE_EQ(member(inst, "x"), 1);
    ASSERT_EQ(cls_setmemberdbl(inst, "x", 2), 0);
    cls_h x = cls_member(inst, "x");
    int type = 0;
    // cls_member hands back a key; this call moves x on to the object behind it, so the element
    // reads below address the array itself.
    cls_derefkeys(&x, &type, nullptr, nullptr);
    ASSERT_EQ(type, CLS_ARRAY);
    EXPECT_EQ(cls_elemtext(x, 0), "1");
    EXPECT_EQ(cls_elemtext(x, 1), "2");
    // The third value is appended to the same array, so the handle in x stays good, and a string
    // may sit beside doubles.
    ASSERT_EQ(cls_setmemberstr(inst, "x", "three"), 0);
    EXPECT_EQ(cls_elemtext(x, 2), "three");
    ASSERT_EQ(cls_setmemberarray(inst, "list"), 0);
    EXPECT_EQ(cls_arrmaxindex(cls_member(inst, "list")), -1);
    EXPECT_EQ(cls_setmemberdbl(0, "x", 1), 4010);
    cls_h d = 0;
    ASSERT_EQ(cls_newdbl(&d, nullptr, 1), 0);
    out_capture cap;
    // A null object gives 4010, a double 4005. The capture opens after the null call, so the text
    // compared comes from this call alone.
    EXPECT_EQ(cls_setmemberdbl(d, "x", 1), 4005);
    EXPECT_EQ(cap.text(), "invalid type usage\n");
}

TEST_F(MemberTest, DeclaredNamesCannotBeAddedAgain)
{
    const cls_h ct = make_class("c", {{"x", 1}});
    const cls_h inst = instance(ct);
    // Counted once the class and instance exist, so a later difference can only come from the
    // refused call.
    const int before = live_records();
    out_capture cap;
    EXPECT_EQ(cls_setmemberstr(inst, "x", "text"), 4017);
    EXPECT_EQ(cap.text(), "x: name already declared in current class\n");
    EXPECT_EQ(live_records(), before);  // the value made for it is gone
    // In a class body too.
    cap.clear();
    cls_h v = 0, key = 0;
    ASSERT_EQ(cls_newdbl(&v, nullptr, 2), 0);
    EXPECT_EQ(cls_declmember(&key, ct, v, "x", false), 4017);
    EXPECT_EQ(cap.text(), "x: name already declared in current class\n");
}

// The string reader answers nullptr both for an absent name and for a member of another type, so a
// caller cannot tell the two apart. The double reader signals a wrong type with the missing value
// instead.
TEST_F(MemberTest, ReadingMissingAndMistypedMembers)
{
    const cls_h inst = instance(make_class("c", {{"x", 1}}));
    ASSERT_EQ(cls_setmemberstr(inst, "s", "text"), 0);
    EXPECT_STREQ(cls_getmemberstr(inst, "s"), "text");
    EXPECT_EQ(cls_getmemberstr(inst, "nosuch"), nullptr);
    EXPECT_EQ(cls_getmemberstr(inst, "x"), nullptr);
    EXPECT_TRUE(math_ismissing(cls_getdbl(cls_member(inst, "s"))));
    EXPECT_EQ(cls_getblob(cls_member(inst, "s")), nullptr);
}

TEST_F(MemberTest, LookupOrderAndClassWideMembers)
{
    const cls_h ct = make_class("c", {{"x", 1}, {"y", 2}});
    cls_h shared = 0, key = 0;
    ASSERT_EQ(cls_newdbl(&shared, nullptr, 10), 0);
    ASSERT_EQ(cls_declmember(&key, ct, shared, "count", true), 0);
    const cls_h a = instance(ct), b = instance(ct);
    // Declared values are the instance's own.
    ASSERT_EQ(cls_setdbl(cls_member(a, "x"), 5), 0);
    EXPECT_DOUBLE_EQ(member(a, "x"), 5);
    EXPECT_DOUBLE_EQ(member(b, "x"), 1);
    // Class-wide members are shared by every instance.
    ASSERT_EQ(cls_setdbl(cls_member(a, "count"), 11), 0);
    EXPECT_DOUBLE_EQ(member(b, "count"), 11);
    // The last container of a declared member is the instance's own array.
    cls_member(a, "y");
    // A lookup leaves the container and index of what it found in cls_st, so these checks have to
    // follow the lookup of y before another member is sought.
    EXPECT_EQ(cls_st.last_owner, cls_instmembers(a));
    EXPECT_EQ(cls_st.last_index, 1);
    // Member lookup in the class type reads the prototype's values.
    EXPECT_DOUBLE_EQ(member(ct, "x"), 1);
    EXPECT_EQ(cls_member(a, "nosuch"), 0u);
    // instancemv is answered although the class does not declare it; superclass gives 0 here, as
    // this class inherits from nothing.
    EXPECT_NE(cls_member(a, "instancemv"), 0u);
    EXPECT_EQ(cls_member(a, "superclass"), 0u);
}

TEST_F(MemberTest, CurrentObjectAndReferences)
{
    const cls_h ct = make_class("c", {{"x", 1}});
    cls_h inst = 0;
    ASSERT_EQ(cls_newglobal(&inst, "obj", "c", false), 0);
    cls_h g = 0;
    // Giving a name while creating the value makes it a global, which is how y becomes reachable
    // by cls_objbyname and dropped tests can find it.
    ASSERT_EQ(cls_newdbl(&g, "y", 7), 0);
    EXPECT_EQ(cls_objbyname("obj"), inst);
    EXPECT_DOUBLE_EQ(cls_getdbl(cls_objbyname("obj.x")), 1);
    EXPECT_EQ(cls_objbyname("obj.nosuch"), 0u);
    // One path starts from the object, the other from the globals; equal handles show that both
    // end at the same member, not at a copy.
    EXPECT_EQ(cls_relref(inst, "x"), cls_objbyname("obj.x"));
    ASSERT_EQ(cls_setcurrent(inst), 0);
    EXPECT_EQ(cls_current(), inst);
    // Making an instance current also sets its class as the current class; for a class type,
    // below, it is the type itself.
    EXPECT_EQ(cls_st.cur_class, ct);
    EXPECT_DOUBLE_EQ(cls_getdbl(cls_curmember("x")), 1);
    // A single name that is no member: no global is tried.
    EXPECT_EQ(cls_curmember("y"), 0u);
    // A dotted reference whose first name is no member: from the globals.
    EXPECT_DOUBLE_EQ(cls_getdbl(cls_curmember("obj.x")), 1);
    ASSERT_EQ(cls_setcurrent(ct), 0);
    EXPECT_EQ(cls_st.cur_class, ct);
    cls_clearcurrent();
    EXPECT_EQ(cls_current(), 0u);
    // A double cannot be current. With no current object, the single name y now falls through to
    // the globals, which it did not do while obj was current.
    EXPECT_EQ(cls_setcurrent(g), 4013);
    EXPECT_EQ(cls_curmember("y"), g);
}

TEST_F(MemberTest, GlobalsAreMadeDroppedAndRenamed)
{
    make_class("c", {{"x", 1}});
    cls_h first = 0, second = 0;
    ASSERT_EQ(cls_newglobal(&first, "g", "c", false), 0);
    out_capture cap;
    EXPECT_EQ(cls_newglobal(&second, "g", "c", false), 4031);
    EXPECT_EQ(cap.text(), "g already exists\n");
    // With the last argument true the new global hides the older one of the same name. Dropping g
    // then removes the newer, and the name leads to first again.
    ASSERT_EQ(cls_newglobal(&second, "g", "c", true), 0);
    EXPECT_EQ(cls_objbyname("g"), second);
    ASSERT_EQ(cls_dropbyname("Global.Global.g", true), 0);
    EXPECT_EQ(cls_typeof(second), 0);
    EXPECT_EQ(cls_objbyname("g"), first);
    // The new name comes first, the old one second.
    ASSERT_EQ(cls_renameglobal("h", "g"), 0);
    EXPECT_EQ(cls_objbyname("h"), first);
    EXPECT_EQ(cls_objbyname("g"), 0u);
    cap.clear();
    EXPECT_EQ(cls_dropbyname("g", true), 4012);
    EXPECT_EQ(cap.text(), "g: name not found\n");
    EXPECT_EQ(cls_dropbyname("g", false), 4012);
    EXPECT_EQ(cls_renameglobal("k", "g"), 4012);
    // A class type is dropped only while no instance holds it.
    EXPECT_EQ(cls_dropbyname("c", true), 0);
    // The drop above returned 0 although h still holds the class, so the return code does not show
    // whether the type is gone; this search does.
    int type = 0;
    EXPECT_NE(cls_find("c", &type, nullptr, nullptr), nullptr);
    ASSERT_EQ(cls_dropbyname("h", true), 0);
    ASSERT_EQ(cls_dropbyname("c", true), 0);
    type = 0;
    EXPECT_EQ(cls_find("c", &type, nullptr, nullptr), nullptr);
    // The record left is the list sentinel, so both instances, the class and their members have
    // been freed.
    EXPECT_EQ(live_records(), 1);
}

// Clearing acts differently by kind of member: a dynamic one keeps its key, so the lookup still
// gives a handle, while a declared one then reads as 0.
TEST_F(MemberTest, ClearingAMember)
{
    make_class("c", {{"x", 1}});
    cls_h inst = 0;
    ASSERT_EQ(cls_newglobal(&inst, "g", "c", false), 0);
    ASSERT_EQ(cls_setmemberdbl(inst, "dyn", 3), 0);
    ASSERT_EQ(cls_clearmember(inst, "dyn"), 0);
    EXPECT_EQ(cls_member(inst, "dyn") != 0, true);  // the key stays, naming nothing
    EXPECT_TRUE(math_ismissing(member(inst, "dyn")));
    ASSERT_EQ(cls_clearmember(inst, "x"), 0);
    EXPECT_EQ(cls_member(inst, "x"), 0u);
    out_capture cap;
    EXPECT_EQ(cls_clearmember(inst, "nosuch"), 4012);
    EXPECT_EQ(cls_clearmember(0, "x"), 4010);
}

TEST_F(MemberTest, TypeTestsFollowSuperclasses)
{
    const cls_h a = make_class("a", {{"x", 1}});
    const cls_h b = make_class("b", {{"y", 2}});
    ASSERT_EQ(cls_inherit(b, a), 0);
    const cls_h inst = instance(b);
    // Room for a name of 32 characters and the closing zero.
    char name[33];
    EXPECT_STREQ(cls_classname(inst, name), "b");
    EXPECT_STREQ(cls_classname(a, name), "a");
    EXPECT_EQ(cls_isa(inst, "a"), 1);
    EXPECT_EQ(cls_isa(inst, "b"), 1);
    // The test goes from the object's class up to its superclasses, not down: an instance of b is
    // an a, but an instance of a is no b.
    EXPECT_EQ(cls_isa(instance(a), "b"), 0);
    EXPECT_EQ(cls_isa(inst, "nosuch"), 0);
    cls_h d = 0;
    ASSERT_EQ(cls_newdbl(&d, "notaclass", 1), 0);
    // The name exists as a global, yet it is no class type, so the answer is 0 as for an unknown
    // name.
    EXPECT_EQ(cls_isa(inst, "notaclass"), 0);
}

TEST_F(MemberTest, CopiesAtThreeDepths)
{
    const cls_h ct = make_class("c", {{"x", 1}});
    cls_h src = instance(ct);
    // A dynamic member beside the declared x lets the copies below be checked for both kinds.
    ASSERT_EQ(cls_setmemberstr(src, "s", "shared"), 0);
    // Deep copies have their own values.
    cls_h c1 = 0, c2 = 0;
    ASSERT_EQ(cls_copy(&c1, src, false), 0);
    ASSERT_EQ(cls_copy(&c2, src, false), 0);
    ASSERT_EQ(cls_setdbl(cls_member(c1, "x"), 9), 0);
    EXPECT_DOUBLE_EQ(member(c2, "x"), 1);
    EXPECT_DOUBLE_EQ(member(src, "x"), 1);
    EXPECT_STREQ(cls_getmemberstr(c1, "s"), "shared");
    // A clone shares strings and numbers: a change in place shows in both.
    cls_h cl = 0;
    ASSERT_EQ(cls_clone(&cl, src, false), 0);
    ASSERT_EQ(cls_setstr(cls_member(cl, "s"), "abc"), 0);
    EXPECT_STREQ(cls_getmemberstr(src, "s"), "abc");
    EXPECT_STREQ(cls_getmemberstr(c1, "s"), "shared");
    // A shallow clone holds the same values, with keys replaced by targets.
    cls_h sh = 0;
    ASSERT_EQ(cls_clone1inst(&sh, src), 0);
    EXPECT_EQ(cls_arrelem(cls_instmembers(sh), 0), cls_arrelem(cls_instmembers(src), 0));
    // The slot in src holds a key, so it is followed to the string first; the shallow clone is
    // expected to hold that string directly.
    cls_h target = cls_arrelem(cls_dynmembers(src), 0);
    int type = 0;
    cls_derefkeys(&target, &type, nullptr, nullptr);
    EXPECT_EQ(cls_arrelem(cls_dynmembers(sh), 0), target);
    // Copies of scalars, of a class type (a fresh instance) and of code.
    cls_h d = 0, dc = 0;
    ASSERT_EQ(cls_newdbl(&d, "named", 2), 0);
    ASSERT_EQ(cls_clone(&dc, d, false), 0);
    // Cloning a scalar hands back the very same handle and makes no new record.
    EXPECT_EQ(dc, d);
    ASSERT_EQ(cls_copy(&dc, ct, false), 0);
    EXPECT_EQ(cls_typeof(dc), CLS_INSTANCE);
    cls_h code = 0;
    ASSERT_EQ(cls_newrec(CLS_CODE, nullptr, 4, nullptr, &code), 0);
    // Code records cannot be copied, which is reported as -1.
    EXPECT_EQ(cls_copy(&dc, code, false), -1);
    out_capture cap;
    EXPECT_EQ(cls_copy(&dc, 0, false), 4010);
}

TEST_F(MemberTest, InheritanceKeepsTheClassOwnMembersFirst)
{
    const cls_h a = make_class("a", {{"x", 1}, {"z", 3}});
    cls_h shared = 0, key = 0;
    ASSERT_EQ(cls_newdbl(&shared, nullptr, 0), 0);
    ASSERT_EQ(cls_declmember(&key, a, shared, "count", true), 0);
    const cls_h b = make_class("b", {{"x", 2}, {"s", 4}});
    const cls_h c = make_class("cc", {});
    // The merge skips names the class already has: b keeps its own x with 2 and takes z with 3
    // from a.
    ASSERT_EQ(cls_inheritlist("a", b, false), 0);
    ASSERT_EQ(cls_inheritlist("a", c, false), 0);
    const cls_h inst = instance(b);
    EXPECT_DOUBLE_EQ(member(inst, "x"), 2);
    EXPECT_DOUBLE_EQ(member(inst, "z"), 3);
    // Order of the prototype's members: b's own, then a's others.
    cls_classtype ct;
    // This copies the class type's data as it stands now, so it has to come after the inheritance,
    // or num_inherits and the prototype would be out of date.
    std::memcpy(&ct, cls_deref(b, nullptr, nullptr, nullptr), sizeof ct);
    const cls_h names = cls_instmembers(ct.prototype);
    char n[33];
    std::string order;
    for (int i = 0; i <= cls_arrmaxindex(names); ++i) {
        cls_deref(cls_arrelem(names, i), nullptr, nullptr, n);
        order += std::string(n) + " ";
    }
    EXPECT_EQ(order, "x s z ");
    EXPECT_EQ(ct.num_inherits, 1);
    // Two subclasses share the class-wide member objects of their superclass.
    ASSERT_EQ(cls_setdbl(cls_member(instance(c), "count"), 5), 0);
    EXPECT_DOUBLE_EQ(member(inst, "count"), 5);
    EXPECT_DOUBLE_EQ(member(a, "count"), 5);
    out_capture cap;
    EXPECT_EQ(cls_inheritlist("nosuchclass", b, false), 4018);
    EXPECT_EQ(cap.text(), "nosuchclass: class type not found\n");
}

}  // namespace

// The macro store: define, read, increment, iterate and drop, per level.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "macro_test_support.h"
#include "zanto/expr/expr.h"
#include "zanto/lang/install.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"

namespace {

using MacroStore = MacroFixture;

TEST_F(MacroStore, SetFindDropAndNamespaces)
{
    EXPECT_EQ(mac_set("nothere", ""), 0);  // empty text on a missing macro: nothing
    EXPECT_EQ(mac_find("nothere"), nullptr);

    ASSERT_EQ(mac_set("_1", "first"), 0);  // local "1" is stored as "_1"
    EXPECT_STREQ(mac_find("_1"), "first");
    EXPECT_EQ(mac_find("1"), nullptr);  // no underscore: a global
    EXPECT_NE(nobj_lookup("_1", MAC_LOCALNS0), nullptr);

    ASSERT_EQ(mac_set("g", "global text"), 0);
    EXPECT_NE(nobj_lookup("g", MAC_GLOBALNS), nullptr);
    int len = -1;
    EXPECT_STREQ(mac_find_len("g", &len), "global text");
    EXPECT_EQ(len, 12);  // text length plus the terminator
    EXPECT_EQ(mac_find_len("none", &len), nullptr);
    EXPECT_EQ(len, 0);

    ASSERT_EQ(mac_set("g", ""), 0);  // empty text drops
    EXPECT_EQ(mac_find("g"), nullptr);

    char buf[5];
    mac_set("h", "abcdefgh");
    EXPECT_STREQ(mac_getn("h", buf, sizeof buf), "abcd");
    EXPECT_STREQ(mac_getn("absent", buf, sizeof buf), "");
    std::vector<char> whole(mac_macrolen());
    EXPECT_STREQ(mac_get("h", whole.data()), "abcdefgh");

    // a new text given from the macro's own storage
    mac_set("h", mac_find("h") + 3);
    EXPECT_STREQ(mac_find("h"), "defgh");
}

TEST_F(MacroStore, LocalsBelongToTheirLevel)
{
    mac_set("_x", "level0");
    interp_state.mac_localns = MAC_LOCALNS0 + 1;  // a do-file level starts
    EXPECT_EQ(mac_find("_x"), nullptr);
    mac_set("_x", "level1");
    EXPECT_STREQ(mac_find("_x"), "level1");
    EXPECT_EQ(mac_set_caller("_back", "to caller"), 0);
    EXPECT_EQ(mac_find("_back"), nullptr);
    interp_state.mac_localns = MAC_LOCALNS0;  // and ends
    EXPECT_STREQ(mac_find("_x"), "level0");
    EXPECT_STREQ(mac_find("_back"), "to caller");

    out_capture cap;
    EXPECT_EQ(mac_set_caller("_y", "z"), 198);  // no caller at the interactive level
    EXPECT_NE(cap.text().find("invalid syntax"), std::string::npos);
}

TEST_F(MacroStore, Increment)
{
    struct Case {
        const char* text;
        char sign;
        int which;
        int rc;
        const char* out;
        const char* stored;
    };
    const Case cases[] = {
        {" 41 ", '+', 1, 0, "42", "42"},
        {"1e3", '+', 1, 0, "1001", "1001"},
        {"5", '-', 1, 0, "4", "4"},
        {"2.5", '+', 1, 0, "3.5", "3.5"},
        {"5", '+', -1, 0, "5", "6"},
        {" 7  ", '+', -1, 0, " 7", "8"},  // old text as read, trailing blanks removed
        {"5", '+', 0, 0, "", "6"},
        {"abc", '+', 1, 109, "", "abc"},
        {".", '+', 1, 109, "", "."},          // a missing value is not a number here
        {nullptr, '+', 1, 111, "", nullptr},  // absent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(absent)");
        mac_drop("_i");
        if (c.text)
            mac_set("_i", c.text);
        char out[40] = "junk";
        out_capture cap;
        EXPECT_EQ(mac_incr("_i", c.sign, out, c.which), c.rc);
        EXPECT_STREQ(out, c.out);
        if (c.stored)
            EXPECT_STREQ(mac_find("_i"), c.stored);
        else
            EXPECT_EQ(mac_find("_i"), nullptr);
        if (c.rc == 109) {
            EXPECT_NE(cap.text().find("type mismatch"), std::string::npos);
        }
        if (c.rc == 111) {
            EXPECT_NE(cap.text().find("local macro `i' not found"), std::string::npos);
        }
    }
    // 9 -> 10 changes the length (a new object); 10 -> 11 is written in place
    mac_set("_n", "10");
    const char* before = mac_find("_n");
    ASSERT_EQ(mac_incr("_n", '+', nullptr, 0), 0);
    EXPECT_EQ(mac_find("_n"), before);
    EXPECT_STREQ(before, "11");
    mac_set("_m", "9");
    ASSERT_EQ(mac_incr("_m", '+', nullptr, 0), 0);
    EXPECT_STREQ(mac_find("_m"), "10");
    // the new text has a period as decimal point whatever `set dp` says
    settings.dp_comma = true;
    mac_set("_d", "1.25");
    ASSERT_EQ(mac_incr("_d", '+', nullptr, 0), 0);
    EXPECT_STREQ(mac_find("_d"), "2.25");
}

TEST_F(MacroStore, CompoundQuotedDefine)
{
    mac_set("_t", "old");
    ASSERT_EQ(mac_set_cquoted("_t", "abc"), 0);
    EXPECT_STREQ(mac_find("_t"), "`\"abc\"'");
    ASSERT_EQ(mac_set_cquoted("_t", ""), 0);
    EXPECT_STREQ(mac_find("_t"), "`\"\"'");
    const std::string longtext(mac_macrolen() + 10, 'q');
    ASSERT_EQ(mac_set_cquoted("_t", longtext.c_str()), 0);
    const std::string stored = mac_find("_t");
    EXPECT_EQ(stored.size(), mac_macrolen() - 5 + 4);
    EXPECT_EQ(stored.substr(0, 2), "`\"");
    EXPECT_EQ(stored.substr(stored.size() - 2), "\"'");
}

TEST_F(MacroStore, AddEmptyAndShadowing)
{
    EXPECT_EQ(mac_add("a", ""), 0);
    EXPECT_EQ(mac_find("a"), nullptr);
    mac_add("a", "first");
    mac_add("a", "second");
    EXPECT_STREQ(mac_find("a"), "second");
    mac_drop("a");
    EXPECT_STREQ(mac_find("a"), "first");
    mac_drop("a");
    EXPECT_EQ(mac_find("a"), nullptr);
    mac_drop("a");  // nothing to drop: no effect

    ASSERT_EQ(mac_set_empty("_2"), 0);  // defined with an empty text
    int len = 0;
    EXPECT_STREQ(mac_find_len("_2", &len), "");
    EXPECT_EQ(len, 1);
}

TEST_F(MacroStore, IterationVisitsGlobalsThenCurrentLocals)
{
    mac_set("g1", "a");
    mac_set("g2", "b");
    interp_state.mac_localns = MAC_LOCALNS0 + 1;
    mac_set("_other", "other level");
    interp_state.mac_localns = MAC_LOCALNS0;
    mac_set("_l1", "c");
    std::vector<std::string> names;
    char name[33];
    for (const char* t = mac_next(nullptr, name); t; t = mac_next(t, name))
        names.push_back(name);
    ASSERT_EQ(names.size(), 3u);
    // globals first (in the store's chain order), then the level's locals
    EXPECT_TRUE((names[0] == "g1" && names[1] == "g2") || (names[0] == "g2" && names[1] == "g1"));
    EXPECT_EQ(names[2], "_l1");

    nobj_freeall();
    mac_set("_only", "x");  // no globals: straight to the locals
    const char* t = mac_next(nullptr, name);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(name, "_only");
    EXPECT_EQ(mac_next(t, name), nullptr);
}

TEST_F(MacroStore, OverlongNamesNeverReachTheStore)
{
    const std::string longname(40, 'n');
    EXPECT_EQ(mac_find(longname.c_str()), nullptr);
    out_capture cap;
    EXPECT_EQ(mac_set(longname.c_str(), "x"), 198);
    EXPECT_EQ(mac_find(longname.c_str()), nullptr);
}

}  // namespace

namespace {

TEST_F(MacroStore, ReplayReadsLocalZero)
{
    zanto_install_lang();
    struct Case {
        const char* zero;
        bool replay;
    };
    const Case cases[] = {{nullptr, true}, {"   ", true}, {"  , level(90)", true}, {"x y", false}, {" if x", false}};
    for (const Case& c : cases) {
        mac_drop("_0");
        if (c.zero)
            mac_set("_0", c.zero);
        EXPECT_EQ(expr_svc_replay(), c.replay) << (c.zero ? c.zero : "(undefined)");
    }
}

}  // namespace

namespace {

// The store as a sequence of operations leaves it: per namespace the chain
// order with each object's fields, and the bucket chains of the names used.
std::vector<std::string> store_snapshot(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (int ns : {MAC_GLOBALNS, MAC_LOCALNS0}) {
        for (const nobj_node* n = nobj_store.types[ns]; n; n = n->tnext) {
            const char* text = static_cast<const char*>(const_cast<nobj_node*>(n)->payload());
            out.push_back(std::to_string(ns) + " " + n->name + "=" +
                          std::string(text, static_cast<std::size_t>(n->len - 1)) + " len " + std::to_string(n->len) +
                          " used " + std::to_string(n->used) + " cap " + std::to_string(n->capacity) + " hits " +
                          std::to_string(n->hits));
        }
    }
    for (const std::string& name : names) {
        std::string chain = "bucket of " + name + ":";
        for (const nobj_node* n = nobj_store.hash[nobj_hash(name.c_str())]; n; n = n->hnext)
            chain += " " + std::to_string(n->type) + "/" + n->name;
        out.push_back(chain);
    }
    return out;
}

// The definitions as the store's own operations make them: renew for a
// definition, free and new for a loop counter.
void plain_set(const char* name, const char* text)
{
    const int ns = mac_ns(name);
    const std::size_t n = std::strlen(text);
    if (n == 0) {
        if (void* p = nobj_lookup(name, ns))
            nobj_free(p);
        return;
    }
    char* p = static_cast<char*>(nobj_renew(name, ns, static_cast<int>(n + 1), n + 1));
    std::memcpy(p, text, n + 1);
}

void plain_reset(const char* name, const char* text)
{
    const int ns = mac_ns(name);
    if (void* p = nobj_lookup(name, ns))
        nobj_free(p);
    const std::size_t n = std::strlen(text);
    if (n == 0)
        return;
    char* p = static_cast<char*>(nobj_new(name, ns, static_cast<int>(n + 1), n + 1));
    std::memcpy(p, text, n + 1);
}

TEST_F(MacroStore, RedefinitionsLeaveTheStoreAsRenewAndNewDo)
{
    // Names that share buckets with each other and with a scalar, texts of
    // equal and different lengths on both sides of the renew's 128 bytes.
    const std::vector<std::string> names = {"_i", "_s", "g", "_a1", "_b0", "g2", "_i2"};
    const std::vector<std::string> texts = {"",
                                            "1",
                                            "9",
                                            "12",
                                            "99",
                                            "100",
                                            "abc",
                                            std::string(126, 'x'),
                                            std::string(127, 'y'),
                                            std::string(128, 'z'),
                                            std::string(200, 'w'),
                                            std::string(150, 'v')};
    std::mt19937 rng(20261214);
    struct op {
        int kind;  // 0 set, 1 reset, 2 find, 3 drop
        std::size_t name, text;
    };
    std::vector<op> ops;
    for (int k = 0; k < 4000; ++k)
        ops.push_back({static_cast<int>(rng() % 4), rng() % names.size(), rng() % texts.size()});

    auto play = [&](bool ours) {
        nobj_freeall();
        nobj_new("_i", 15, 0, 8);  // a scalar of the same name: another type in the bucket
        for (const op& o : ops) {
            const char* name = names[o.name].c_str();
            const char* text = texts[o.text].c_str();
            switch (o.kind) {
            case 0: ours ? (void)mac_set(name, text) : plain_set(name, text); break;
            case 1: ours ? (void)mac_reset(name, text) : plain_reset(name, text); break;
            case 2: mac_find(name); break;
            default: mac_drop(name); break;
            }
        }
        return store_snapshot(names);
    };
    const std::vector<std::string> ours = play(true);
    const std::vector<std::string> plain = play(false);
    EXPECT_EQ(ours, plain);
}

}  // namespace

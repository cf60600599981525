// Numbers shown through their value labels (nfmt_formatlbl, the printers,
// widening the formats of labelled variables).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

const double MISS = 0x1p1023;
double missk(int k) { return std::bit_cast<double>(0x7FE0000000000000ull + (std::uint64_t(k) << 40)); }

// Sets the decimal-comma setting for the life of the object.
struct dp_comma_guard {
    bool saved = settings.dp_comma;
    explicit dp_comma_guard(bool on) { settings.dp_comma = on; }
    ~dp_comma_guard() { settings.dp_comma = saved; }
};

}  // namespace

// ---- Value labels in place of numbers ------------------------------------------------

namespace {

// A value-label block laid out by hand: n, txtlen, offsets, values (long
// coding, ascending), texts.
struct label_block {
    std::vector<std::int32_t> words;
    label_block(std::initializer_list<std::pair<std::int32_t, std::string>> entries)
    {
        std::string texts;
        std::vector<std::int32_t> offs, vals;
        for (const auto& [v, t] : entries) {
            offs.push_back(std::int32_t(texts.size()));
            vals.push_back(v);
            texts += t;
            texts += '\0';
        }
        words.push_back(std::int32_t(offs.size()));
        words.push_back(std::int32_t(texts.size()));
        words.insert(words.end(), offs.begin(), offs.end());
        words.insert(words.end(), vals.begin(), vals.end());
        std::size_t at = words.size();
        words.resize(at + (texts.size() + 3) / 4);
        std::memcpy(words.data() + at, texts.data(), texts.size());
    }
    const lbl_table* table() const { return reinterpret_cast<const lbl_table*>(words.data()); }
};

}  // namespace

TEST(NfmtLabels, FormatWithLabels)
{
    dp_comma_guard off(false);
    const std::string long90(90, 'x');
    const label_block lb{{1, "one"}, {2, "twelve letters"}, {3, long90}, {2147483622, "dot a"}};
    struct lcase {
        const char* fmt;
        double value;
        std::string want;
    };
    const lcase cases[] = {
        {"%9.0g", 1, "      one"},
        {"%-9.0g", 1, "one      "},
        {"%9.0g", 2, "twelve le"},        // right-justified: cut to the width
        {"%-9.0g", 2, "twelve letters"},  // left-justified: not cut
        {"%9.0g", 4, "        4"},        // not labelled: the number
        {"%9.0g", 1.5, "      1.5"},      // fractions are never labelled
        {"%9.0g", MISS, "        ."},
        {"%9.0g", missk(1), "    dot a"},
        {"%90.0g", 3, std::string(10, ' ') + std::string(80, 'x')},  // labels at most 80
        {"%-85.0g", 3, std::string(80, 'x') + std::string(5, ' ')},
        {"%td", 1, "      one"},
    };
    for (const auto& c : cases) {
        nfmt_formatlbl(c.fmt, c.value, lb.table());
        EXPECT_EQ(std::string(out_buf), c.want) << c.fmt << " " << c.value;
    }
    nfmt_formatlbl("%9.0g", 1, nullptr);
    EXPECT_STREQ(out_buf, "        1");
    std::strcpy(out_buf, "kept");
    std::string s;
    nfmt_formatlblto("%-5.0g", 1, lb.table(), s);
    EXPECT_EQ(s, "one  ");
    EXPECT_STREQ(out_buf, "kept");
}

// The printers print the formatted text in the current output class.
TEST(NfmtLabels, Printers)
{
    dp_comma_guard off(false);
    const label_block lb{{1, "one"}, {2, "twelve letters"}};
    out_classguard keepclass;
    out_class = OUT_RESULT;
    out_quiet = 0;
    struct pcase {
        const char* what;
        int (*print)();
        const char* want;
    };
    static const label_block* plb;
    plb = &lb;
    const pcase cases[] = {
        {"print", [] { return nfmt_print("%9.0g", -1.5); }, "     -1.5"},
        {"printlbl", [] { return nfmt_printlbl("%9.0g", 1, plb->table()); }, "      one"},
        {"printlbl number", [] { return nfmt_printlbl("%9.0g", 7, plb->table()); }, "        7"},
        {"printcell label cut", [] { return nfmt_printcell("%9.0g", 2, plb->table(), 6); }, "twelve"},
        {"printcell label", [] { return nfmt_printcell("%-9.0g", 1, plb->table(), 6); }, "   one"},
        {"printcell number", [] { return nfmt_printcell("%-9.0g", 7, plb->table(), 12); }, "   7        "},
        {"printcell wide number", [] { return nfmt_printcell("%9.0g", 7, nullptr, 4); }, "        7"},
        {"printhex", [] { return nfmt_printhex(255); }, "ff"},
        {"printint", [] { return nfmt_printint(-42); }, "-42"},
    };
    for (const auto& c : cases) {
        out_capture cap;
        EXPECT_EQ(c.print(), 0) << c.what;
        out_nl();
        EXPECT_EQ(cap.text(), std::string(c.want) + "\n") << c.what;
    }
}

// Display formats of labelled numeric variables widen to their longest label.
TEST(NfmtLabels, WidenLabeledVariables)
{
    nobj_init();
    settings.maxvar = 2048;
    settings.matsize = 40;
    ASSERT_FALSE(ds_inittables());
    ASSERT_EQ(ds_layout(1048576), 0);
    struct vcase {
        const char* name;
        int type;
        const char* label;
        const char* fmt;
        const char* want;
    };
    const vcase vars[] = {
        {"a", DS_FLOAT, "lab", "%9.0g", "%19.0g"},  // longest label: 19 characters
        {"b", DS_DOUBLE, "lab", "%-9.2fc", "%19.2fc"},
        {"c", DS_FLOAT, "lab", "%td", "%td"},         // not an e, f or g format
        {"d", 5, "lab", "%9s", "%9s"},                // string variable
        {"e", DS_FLOAT, "nosuch", "%9.0g", "%9.0g"},  // no such table
        {"f", DS_FLOAT, "", "%9.0g", "%9.0g"},        // no label
        {"g", DS_FLOAT, "lab", "%30.0g", "%30.0g"},   // already wider
        {"h", DS_FLOAT, "lab", "%9.0g", "%9.0g"},     // outside the range widened
    };
    ASSERT_NE(lbl_append("lab", "short"), 0);
    ASSERT_NE(lbl_append("lab", "nineteen characters"), 0);
    for (const auto& v : vars) {
        ASSERT_EQ(var_add(v.name, v.type), 0) << v.name;
        int k = ds_nvar();
        std::strcpy(ds_vartab.lbl[k - 1], v.label);
        std::strcpy(ds_vartab.fmt[k - 1], v.fmt);
    }
    nfmt_widenlabeled(1, 7);
    nfmt_widenlabeled(-5, 0);     // an empty range changes nothing
    nfmt_widenlabeled(100, 200);  // beyond the variables: nothing
    for (int k = 1; k <= 8; ++k)
        EXPECT_STREQ(ds_vartab.fmt[k - 1], vars[k - 1].want) << vars[k - 1].name;
    ds_freearea();
    ds_freetables();
    nobj_freeall();
}

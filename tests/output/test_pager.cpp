// The print paginator: geometry, the device protocol, where pages break,
// command numbers, headers, the identification block and cancels.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pager_support.h"

namespace {

using namespace pagertest;

// Runs a job over the lines of the markup and returns what the device saw.
recorder run(const std::string& markup, int width, int length, int left = 8, bool ident = false, const char* title = "",
             const char* user = "", recorder r = recorder{})
{
    const std::vector<record> lines = render_lines(markup);
    out_pager p;
    std::snprintf(p.title, sizeof p.title, "%s", title);
    std::snprintf(p.user, sizeof p.user, "%s", user);
    EXPECT_TRUE(out_pageropen(nullptr, &p, recorder::device, &r, width, length, left, 2, ident));
    for (const record& l : lines)
        out_pagerline(&p, as_line(l), QTX_SINK_LINE);
    out_pagerline(&p, nullptr, QTX_SINK_CLOSE);
    out_pagerclose(&p);
    return r;
}

// The body lines of each page (a page starts at 1005, or at the document's
// begin when there are no headers).
std::vector<std::vector<std::string>> pages(const recorder& r)
{
    std::vector<std::vector<std::string>> out;
    for (const request& q : r.got) {
        if (q.code == PAGER_BEGINPAGE || (q.code == PAGER_BEGINDOC && out.empty()))
            out.emplace_back();
        else if (q.code == PAGER_LINE && !out.empty())
            out.back().push_back(q.text);
    }
    if (!out.empty() && r.count(PAGER_BEGINPAGE) > 0 && out.front().empty())
        out.erase(out.begin());
    return out;
}

std::string numbered(int from, int to, int command = 0, std::vector<int> empty = {})
{
    std::string m;
    for (int k = from; k <= to; ++k) {
        bool blank = false;
        for (int e : empty)
            blank = blank || e == k;
        if (blank)
            m += "\n";
        else if (k == command)
            m += "{com}. cmd " + std::to_string(k) + "\n";
        else
            m += "line " + std::to_string(k) + "\n";
    }
    return m;
}

TEST(Pager, GeometryAndItsLimits)
{
    struct {
        int width, length, device_width, device_length;
        int want_width, want_length;
    } cases[] = {
        {19, 60, 0, 0, 79, 60},  {256, 60, 0, 0, 79, 60},    {20, 13, 0, 0, 20, 13},
        {255, 12, 0, 0, 255, 0}, {-1, -1, 100, 30, 100, 30}, {-1, -1, 300, 5, 79, 0},
    };
    for (const auto& c : cases) {
        recorder r;
        r.width = c.device_width;
        r.length = c.device_length;
        out_pager p;
        EXPECT_TRUE(out_pageropen(nullptr, &p, recorder::device, &r, c.width, c.length, 0, 0, false));
        EXPECT_EQ(p.width, c.want_width);
        EXPECT_EQ(p.length, c.want_length);
        EXPECT_EQ(r.count(PAGER_WIDTH), c.width == -1 ? 1 : 0);
        EXPECT_EQ(r.count(PAGER_LENGTH), c.length == -1 ? 1 : 0);
        out_pagerclose(&p);
    }
}

TEST(Pager, TheDeviceProtocol)
{
    // The first line begins the document before its page header.
    EXPECT_EQ(run("one\n", 79, 60).codes(),
              (std::vector<int>{PAGER_OPEN, PAGER_BEGINDOC, PAGER_BEGINPAGE, PAGER_LINE, PAGER_ENDPAGE, PAGER_ENDDOC,
                                PAGER_CLOSED, PAGER_CLOSED}));
    // A job without lines: open, then the closing notice from the end of the
    // input and again from the close.
    EXPECT_EQ(run("", 79, 60).codes(), (std::vector<int>{PAGER_OPEN, PAGER_CLOSED, PAGER_CLOSED}));
    // Without pages no header is sent and no page ended.
    const recorder r = run(numbered(1, 30), 79, 12);
    EXPECT_EQ(r.count(PAGER_BEGINPAGE), 0);
    EXPECT_EQ(r.count(PAGER_ENDPAGE), 0);
    EXPECT_EQ(r.count(PAGER_LINE), 30);
    EXPECT_EQ(r.count(PAGER_ENDDOC), 1);
}

TEST(Pager, WherePagesBreak)
{
    struct {
        const char* name;
        std::string markup;
        std::size_t first_page;  // lines on the first page
    } cases[] = {
        {"no command or empty line among 49 to 60", numbered(1, 70), 60},
        {"a command at line 55 opens the next page", numbered(1, 70, 55), 54},
        {"after the last empty line", numbered(1, 70, 0, {52, 57}), 57},
        {"before a command rather than after an empty line", numbered(1, 70, 58, {52}), 57},
        {"lines before the hold zone do not count", numbered(1, 70, 40, {30}), 60},
    };
    for (const auto& c : cases) {
        const std::vector<std::vector<std::string>> ps = pages(run(c.markup, 79, 60));
        ASSERT_EQ(ps.size(), 2u) << c.name;
        EXPECT_EQ(ps[0].size(), c.first_page) << c.name;
        EXPECT_EQ(ps[0].size() + ps[1].size(), 70u) << c.name;
    }
    // A page never carries more than `length` lines.
    for (const auto& page : pages(run(numbered(1, 500, 0, {100, 250}), 79, 40)))
        EXPECT_LE(page.size(), 40u);
}

TEST(Pager, CommandNumbersInTheMargin)
{
    std::string markup;
    for (int k = 1; k <= 5; ++k)
        markup += "{com}. command " + std::to_string(k) + "\noutput\n";
    EXPECT_EQ(run(markup, 79, 60, 3).count(PAGER_CMDNUMBER), 0);
    const recorder r = run(markup, 79, 60, 4);
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < r.got.size(); ++i) {
        if (r.got[i].code != PAGER_CMDNUMBER)
            continue;
        numbers.push_back(r.got[i].text);
        ASSERT_LT(i + 1, r.got.size());
        EXPECT_EQ(r.got[i + 1].code, PAGER_LINE);  // sent just before the command line
        EXPECT_EQ(r.got[i + 1].text.substr(0, 2), ". ");
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST(Pager, HeaderForms)
{
    auto header = [](int width, const char* title) {
        const recorder r = run("x\n", width, 60, 8, false, title);
        for (const request& q : r.got)
            if (q.code == PAGER_BEGINPAGE)
                return q.text;
        return std::string("<none>");
    };
    const std::string date = "(Sunday|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday) "
                             "(January|February|March|April|May|June|July|August|September|October|November|"
                             "December) [0-9]+ [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}   Page 1";
    EXPECT_TRUE(std::regex_match(header(79, "log.qtx"), std::regex("log\\.qtx  " + date))) << header(79, "log.qtx");
    const std::string title80(80, 'T');
    EXPECT_TRUE(std::regex_match(header(120, title80.c_str()), std::regex(date))) << header(120, title80.c_str());
    const std::string title79(79, 'T');
    EXPECT_TRUE(std::regex_match(header(79, title79.c_str()), std::regex(date)));  // too wide with the title
    EXPECT_EQ(header(30, "t"), "Page 1");  // the form without the title needs 36 columns at least
    EXPECT_EQ(header(20, "t"), "Page 1");
}

TEST(Pager, IdentificationBlock)
{
    auto ident_lines = [](int width, const std::string& user) {
        const recorder r = run("body\n", width, 60, 8, true, "t", user.c_str());
        std::vector<std::string> lines;
        for (const request& q : r.got)
            if (q.code == PAGER_LINE && q.text != "body")
                lines.push_back(q.text);
        return lines;
    };
    const std::string u21(21, 'u');
    std::vector<std::string> l = ident_lines(79, u21);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], std::string(79 - 31, ' ') + "    User: " + u21);  // the value ends at the right edge
    const std::string u60(60, 'v');
    EXPECT_EQ(ident_lines(71, u60).size(), 2u);
    EXPECT_EQ(ident_lines(70, u60).size(), 1u);   // only the empty line
    EXPECT_EQ(ident_lines(40, "me").size(), 0u);  // no block on a page 40 columns wide
}

TEST(Pager, CancelsFinishTheJob)
{
    recorder cancel_page;
    cancel_page.cancel_at = PAGER_BEGINPAGE;
    const recorder r = run(numbered(1, 5), 79, 60, 8, false, "", "", cancel_page);
    EXPECT_EQ(r.codes(), (std::vector<int>{PAGER_OPEN, PAGER_BEGINDOC, PAGER_BEGINPAGE, PAGER_ENDPAGE, PAGER_ENDDOC,
                                           PAGER_CLOSED, PAGER_CLOSED, PAGER_CLOSED}));
    recorder cancel_open;
    cancel_open.cancel_at = PAGER_OPEN;
    EXPECT_EQ(run(numbered(1, 5), 79, 60, 8, false, "", "", cancel_open).codes(), (std::vector<int>{PAGER_OPEN}));
    recorder cancel_line;
    cancel_line.cancel_at = PAGER_LINE;
    const recorder c = run(numbered(1, 5), 79, 60, 8, false, "", "", cancel_line);
    EXPECT_EQ(c.count(PAGER_LINE), 1);  // every later line is ignored
    EXPECT_EQ(c.count(PAGER_ENDDOC), 1);
}

TEST(Pager, PageBreakRequests)
{
    const recorder r = run("{newpage}first\nsecond\n{newpage}third\n", 79, 60);
    const std::vector<std::vector<std::string>> ps = pages(r);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0], (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ps[1], (std::vector<std::string>{"third"}));
    // A request on the first line ends no page before the document begins.
    EXPECT_EQ(r.got[1].code, PAGER_BEGINDOC);
    // Without pages a request still ends the page.
    EXPECT_EQ(run("a\n{newpage}b\n", 79, 0).count(PAGER_ENDPAGE), 1);
}

}  // namespace

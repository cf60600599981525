// Remembered graph arguments: stored as typed (leading blanks dropped, a
// lone comma counts), recalled onto the command line behind the word
// `graph`, and refused when the rebuilt line would not fit the buffer.
#include <cstring>
#include <vector>

#include "graph7/graph7_fixture.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/nobj.h"

namespace {

using g7test::Graph7Test;

class RememberedArgs : public Graph7Test {
protected:
    void SetUp() override
    {
        Graph7Test::SetUp();
        saved_line_ = interp_state.line;
        saved_cap_ = interp_state.line_cap;
        if (void* p = nobj_lookup("graph", NOBJ_LASTGRAPH))
            nobj_free(p);
    }
    void TearDown() override
    {
        if (void* p = nobj_lookup("graph", NOBJ_LASTGRAPH))
            nobj_free(p);
        interp_state.line = saved_line_;
        interp_state.line_cap = saved_cap_;
        Graph7Test::TearDown();
    }
    // Runs gr7_lastargs on a line as the dispatcher leaves it (the cursor
    // behind the command word); the text the tokenizer then reads.
    int run(const std::string& line, std::size_t cap, std::string& rest)
    {
        buf_.assign(cap, '\0');
        std::strncpy(buf_.data(), line.c_str(), cap - 1);
        interp_state.line = buf_.data();
        interp_state.line_cap = cap;
        tok_begin(interp_state.line);
        tok_next(tok_delims_std);
        const int rc = gr7_lastargs("graph");
        rest = tok_rest();
        return rc;
    }
    std::string stored()
    {
        int len = 0;
        const char* p = static_cast<const char*>(nobj_find("graph", NOBJ_LASTGRAPH, &len));
        return p ? std::string(p) + "|" + std::to_string(len) : "none";
    }
    std::vector<char> buf_;
    char* saved_line_ = nullptr;
    std::size_t saved_cap_ = 0;
};

TEST_F(RememberedArgs, StoresAndRecalls)
{
    std::string rest;
    ASSERT_EQ(run("graph", 100, rest), 0);  // nothing remembered: nothing happens
    EXPECT_EQ(stored(), "none");
    EXPECT_EQ(rest, "");

    ASSERT_EQ(run("graph y x, xlabel", 100, rest), 0);
    EXPECT_EQ(stored(), "y x, xlabel|12");
    EXPECT_EQ(rest, " y x, xlabel");  // the typed line is parsed as it stands

    ASSERT_EQ(run("gr7", 100, rest), 0);
    EXPECT_STREQ(interp_state.line, "graph y x, xlabel");
    EXPECT_EQ(rest, "y x, xlabel");

    ASSERT_EQ(run("graph   , xlabel", 100, rest), 0);
    EXPECT_EQ(stored(), ", xlabel|9");
}

TEST_F(RememberedArgs, RecallThatDoesNotFitIsRefused)
{
    std::string rest;
    const std::string args(90, 'y');
    ASSERT_EQ(run("gr7 " + args, 96, rest), 0);  // 94 characters fit 96
    ASSERT_EQ(run("gr7", 96, rest), 1004);       // "graph " + 90 would not
    EXPECT_STREQ(interp_state.line, "gr7");
    ASSERT_EQ(run("gr7", 97, rest), 0);
    EXPECT_EQ(std::string(interp_state.line), "graph " + args);
}

}  // namespace

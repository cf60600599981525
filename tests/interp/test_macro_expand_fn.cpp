// Macro expansion of `:function' references (the extended macro functions of
// the interpreter) and of lines in a false block.
#include <string>

#include "lang/macro_expand_support.h"
#include "zanto/interp/install.h"
#include "zanto/core/interp_state.h"

namespace {

TEST_F(MacroExpand, ExtendedFunctionAndSkippedLines)
{
    zanto_install_interp();
    Expanded r = expand("di [`:nosuchfn x']");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.line, "di []");
    EXPECT_EQ(r.printed, "nosuchfn not allowed\n");

    interp_state.flow_skipping = true;  // lines of a false block are left alone
    r = expand("di `x'");
    EXPECT_EQ(r.line, "di `x'");
}

}  // namespace

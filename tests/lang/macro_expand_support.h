// Shared set-up of the macro-expansion tests: a line expanded in a buffer of
// the command-line size, with what was printed.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "macro_test_support.h"
#include "zanto/lang/macros.h"
#include "zanto/output/print.h"

struct Expanded {
    int rc;
    std::string line;
    std::string printed;
};

inline Expanded expand(const std::string& text, std::size_t cap = 0)
{
    if (cap == 0)
        cap = mac_conslen();
    std::vector<char> buf(cap, '\0');
    text.copy(buf.data(), std::min(text.size(), cap - 1));
    out_capture cap_out;
    const int rc = mac_expand_line(buf.data(), cap);
    return {rc, buf.data(), cap_out.text()};
}

class MacroExpand : public MacroFixture {
protected:
    void SetUp() override
    {
        MacroFixture::SetUp();
        mac_set("_x", "abc");
        mac_set("a", "b");
        mac_set("b", "c");
    }
};

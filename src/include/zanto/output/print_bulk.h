// Bulk output: a long run of printing (a whole file shown by `type`) writes
// the logs and a standard output that is no terminal in large blocks rather
// than line by line.  The bytes are the same; only the writes are fewer.
#pragma once

#include <span>
#include <string_view>

struct qtx_context;

// While alive, the current context's logs hold up to 64 KB before a write and
// the console sink holds what it writes to a standard output that is no
// terminal.  What is held is written when the last guard ends.
class out_bulkguard {
public:
    out_bulkguard();
    ~out_bulkguard();
    out_bulkguard(const out_bulkguard&) = delete;
    out_bulkguard& operator=(const out_bulkguard&) = delete;

private:
    qtx_context* ctx_;
};

// Pieces of text printed as one out_text call for each would print them:
// piece i runs from the end of piece i - 1 (from 0 for the first) to
// ends[i].  Like a caller that stops at the first call returning a Break, it
// stops after the piece after which a Break is pending; *done tells how many
// pieces were printed.  Runs of plain text take the output engine's quick
// path (qtx_writeplainpieces).  Returns the pending Break.
int out_textpieces(std::string_view text, std::span<const int> ends, int* done);

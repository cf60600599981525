// Bulk output: a long run of printing (a whole file shown by `type`) writes
// the logs and a standard output that is no terminal in large blocks rather
// than line by line.  The bytes are the same; only the writes are fewer.
#pragma once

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

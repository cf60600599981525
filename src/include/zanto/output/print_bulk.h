// Bulk output: a long run of printing (a whole file shown by `type`) writes
// the logs and a standard output that is no terminal in large blocks rather
// than line by line.  The bytes are the same; only the writes are fewer.
#pragma once

#include <cstddef>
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

// Whole lines of shown text (bytes 32 to 127 but braces, no line end) printed
// as out_text prints each with its newline, straight into the text logs'
// buffer and a run for the sink's run entry, with no work of the line
// primitives per line.  Only where the current context is at the start of a
// line in its plain state, its sink has a run entry that takes lines now and
// no markup log is open: begin() tells.  A line is taken only where no write
// of the text logs' buffer falls within it (fits()); the caller prints the
// others its usual way, after end(), and so writes the buffer, and reports a
// write that failed, where it always did.
class out_plainlines {
public:
    out_plainlines() = default;
    ~out_plainlines() { end(); }
    out_plainlines(const out_plainlines&) = delete;
    out_plainlines& operator=(const out_plainlines&) = delete;

    // Takes the current context (the output class applied) when it can take
    // lines now; false when not.
    bool begin();
    // Begun, and a line of `width` characters can go now.
    bool fits(int width) const { return ctx_ && (!log_ || width + 4 * lines_of(width) - 2 <= logroom_); }
    // One line (fits(width) first).
    void line(const char* text, int width);
    // Hands the lines over to the sink; begin() again before more.
    void end();

private:
    // Output lines of a line `width` wide: the first takes the line size,
    // each next one "> " and two less.
    int lines_of(int width) const { return width <= size_ ? 1 : 1 + (width - 3) / (size_ - 2); }
    qtx_context* ctx_ = nullptr;
    std::size_t runlen_ = 0;  // bytes of the run
    int lines_ = 0;           // lines in the run
    int size_ = 0;            // the context's line size
    char* log_ = nullptr;     // where the text logs' buffer goes on; null without a text log
    int logroom_ = 0;         // bytes left in that buffer
};

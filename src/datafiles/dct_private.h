// The fixed-format readers (`infile` with a dictionary, `infix`): the record
// reader, the table of column specifications and the routines between them.
#pragma once
#include <string>
#include <vector>

constexpr int DCT_BUFSIZE = 32767;  // read buffer and record buffer
constexpr int DCT_LINEMAX = 32757;  // longest line in line mode
constexpr int DCT_MAXCOLUMN = 32767;
constexpr int DCT_MAXLINE = 32000;
constexpr int DCT_MAXLRECL = 32765;
constexpr int DCT_END = -1;  // the end of the input (every byte value is data)

// The record reader of one command.
struct dct_reader {
    int fd = -1;
    bool end = false;     // the file is used up or closed
    bool failed = false;  // a read failed
    std::vector<unsigned char> rbuf = std::vector<unsigned char>(DCT_BUFSIZE);
    int fill = 0, rpos = 0;
    int held = DCT_END;  // the character after a lone carriage return
    std::vector<char> rec = std::vector<char>(DCT_BUFSIZE + 8);
    int reclen = 0;
    bool from_cmdline = false;  // columns given on the command line (infix)
    std::string failed_name;    // a data file named in the dictionary that did not open

    dct_reader() = default;
    dct_reader(const dct_reader&) = delete;
    dct_reader& operator=(const dct_reader&) = delete;
    ~dct_reader() { close(); }

    // 0, or the negated return code (after the open's message unless quiet).
    int open(const char* name, bool quiet);
    void close();
    int getc();
};

// One record into r.rec (line mode when lrecl is 0), the tokenizer started
// on it: true at the end of the input (nothing more read).  With echo the
// line is printed in the text class.
bool dct_readrec(dct_reader& r, int lrecl, bool echo);

// One column specification.
struct dct_entry {
    int line = 1;       // line of the observation, from 1
    int column = -1;    // 0-based start, or -1: where the previous field ended
    int skip = 0;       // columns skipped before the field
    int width = 0;      // 0: free width (the next word)
    char letter = 'f';  // 'f' numeric, 's' string
    int decimals = 0;   // implied decimals
    int var = 0;        // receiving variable
};

struct dct_spec {
    std::vector<dct_entry> entries;
    bool automatic = false;
    int lrecl = 0;         // 0: records are lines
    int lines = 0;         // lines per observation as given (0: not given)
    int firstskip = 0;     // records skipped at the start
    int nlines = 1;        // lines per observation after parsing
    std::string datafile;  // the data file named in the dictionary
};

// The grammars: 0 or a return code (the detail message printed where there
// is one; the caller prints the code's own message).  Variables are created
// as they are specified.
int dct_parse(dct_reader& r, dct_spec& s, bool echo);
int infix_parse(dct_reader& r, dct_spec& s, bool fromfile);
// Reads every observation: 0 or a return code (without its message).
int dct_read(dct_spec& s, dct_reader& r);

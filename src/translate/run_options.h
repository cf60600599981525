// Private to the translators' runs: readers of the per-run options of
// `translate`, and the steps every run shares.  Each looks for one option among those the standard parser
// kept (an abbreviation of at least min letters), marks it used, and either
// stores its value and returns 0 or prints the message and returns the code;
// an option that is absent changes nothing.  `given` (when not null) tells
// whether the option was there.
#pragma once
#include <cstddef>
#include <string>

// on or off; anything else: "on or off required", 100.
int topt_onoff(const char* name, int min, unsigned char* dst);
int topt_onoff(const char* name, int min, bool* dst);
// One word or one quoted text of at most 81 characters, of which kept
// characters are stored in dst (size bytes).  More than one word, an
// unclosed quote or a longer text leave the option marked as incorrectly
// specified.
void topt_text(const char* name, int min, char* dst, std::size_t size, std::size_t kept = 47);
// An integer: not one gives "\"text\" found where integer expected", 198.
int topt_int(const char* name, int min, int* dst, bool* given = nullptr);
// A number: not one gives "text found where number expected", 198.
int topt_real(const char* name, int min, double* dst, bool* given = nullptr);
// A number from low to high: topt_real, then the range message (bounds
// "%5.3f"), 198.  The destination changes only when the value is good.
int topt_realin(const char* name, int min, double* dst, double low, double high, bool* given = nullptr);
// The argument as a single word, lower-cased (scheme and page-size words).
bool topt_word(const char* name, int min, std::string& word);
// A text scheme word (monochrome 4, color 5, custom1 7, custom2 7 letters at
// least) as its scheme number; false for any other word.
bool topt_schemeword(const std::string& word, int* scheme);
// "name \"word\" invalid " in the error class, 198.
int topt_invalidword(const char* name, const std::string& word);
// Splits a text into blank-separated parts.
int topt_split(const std::string& text, std::string parts[], int max);
// The integer a text holds exactly; false when it holds none.
bool topt_readint(const std::string& text, int* out);

// The six page-header options of the text, PostScript and print runs, in
// their order: cmdnumber, header, logo (switches), headertext, projecttext,
// user (texts).
template <class Record>
int topt_header(Record* c)
{
    if (int rc = topt_onoff("cmdnumber", 4, &c->cmdnumber))
        return rc;
    if (int rc = topt_onoff("header", 6, &c->header))
        return rc;
    if (int rc = topt_onoff("logo", 4, &c->logo))
        return rc;
    topt_text("headertext", 7, c->headertext, sizeof c->headertext);
    topt_text("projecttext", 7, c->projecttext, sizeof c->projecttext);
    topt_text("user", 4, c->user, sizeof c->user);
    return 0;
}

// "Viewer not open" in the error class, 601.
int run_noviewer();
// Test-creates an output: opened with translate's flags (so an existing
// file needs replace), closed and erased at once; its absolute path goes to
// path (PATH_BUFSIZE bytes).  0, or the opener's code after its message.
int run_testcreate(const char* output, int flags, char* path);

// Declarations shared by the files of the interpreter.
#pragma once
#include <cstddef>
#include <string>

// What the command table says of a word: the built-in command it names.
struct cmd_tableinfo {
    const char* word = nullptr;  // the full command word
    bool built = false;          // its handler exists
};
// The built-in entry that accepts the word under the current version, or null.
const cmd_tableinfo* cmd_lookup(const char* word);


// A word that is not built in: a class-object command, a defined program, or
// an ado-file along the ado path.
int prog_dispatch_fallback(const char* word);

// Shows the outcome of a line ("r(#);", Break, the rmsg timing line).
struct prog_stamp;
void prog_showrc(const prog_stamp* start);

// True when, behind capture/noisily/quietly, the line's command is a loop.
bool flow_loop_ahead();

// The first character from p on outside double and compound quotes (dq:
// whether p is inside a double quote, kept up to date), null at the end of
// the text; an open compound quote hides the rest.
const char* flow_unquoted(const char* p, bool& dq);
// The text inside the compound quote at p (nested compound quotes kept)
// appended to out; the position after its closing quote, or the end of the
// text when it is not closed (tok_skip_cquote).
const char* flow_cquote_text(const char* p, std::string& out);

// Do-file input streams.
struct prog_stream;
prog_stream* prog_fopen(const char* path, int* rc);
int prog_fgetc_raw(prog_stream* s);
int prog_fgetc(prog_stream* s);
void prog_fclose(prog_stream* s);

// Ado-loading contexts: save the caller before an ado-file runs as a load
// (the line becomes the file's quoted path) and restore it afterwards.
bool prog_ctx_push(int depth, bool classfile, const char* path);
bool prog_ctx_pop(int depth);

// Arguments of a new level into the locals 0, 1, 2, ...
int prog_setargs(const char* text);

// The clipboard's plain text, as the Data Editor's Paste reads it: a stream.
// Once the front end runs, the text is that of the window layer's clipboard
// (clip_hooks); without it (unit tests of the lower layers) it is a text
// held by this process.
#pragma once
#include <cstddef>
#include <string>

// Clipboard formats known here: plain text only.
enum : int { CLIP_TEXT = 1 };

// Puts n bytes of plain text on the clipboard (replacing what was there).
void clip_settext(const char* text, std::size_t n);
inline void clip_settext(const std::string& text) { clip_settext(text.data(), text.size()); }
// Empties the clipboard: it then holds no data at all.
void clip_clear();

// The window layer's clipboard, installed by the front end: get is true
// when the clipboard holds text, set replaces it, clear empties it.
struct clip_hooks_t {
    bool (*get)(std::string& text) = nullptr;
    void (*set)(const char* text, std::size_t n) = nullptr;
    void (*clear)() = nullptr;
};
extern clip_hooks_t clip_hooks;

// The read stream of the clipboard.  dedit_clipopen is true when the
// clipboard holds data of the format; the stream is then open at its start
// and ends at the text's first NUL byte.
bool dedit_clipopen(int format);
// Up to n bytes into buf (whose first byte is set to NUL first); 0 at the
// end (or when the stream is not open).
std::size_t dedit_clipread(void* buf, std::size_t n);
// Moves the read position: origin 0 from the start, 1 from the current
// position, 2 to the end (the offset is ignored); a position before the
// start or beyond the end leaves the position unchanged.
void dedit_clipseek(long offset, int origin);
void dedit_clipclose();

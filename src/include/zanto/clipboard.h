// The clipboard.  There is no window system yet, so the clipboard is a text
// held by this process: the front end will put the system clipboard's plain
// text here (clip_settext) when it lands; until then only the process itself
// (and the tests) fill it.  The Data Editor's Paste reads it as a stream.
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

// The read stream of the clipboard.  dedit_clipopen is true when the
// clipboard holds data of the format; the stream is then open at its start.
bool dedit_clipopen(int format);
// Up to n bytes into buf; 0 at the end (or when the stream is not open).
std::size_t dedit_clipread(void* buf, std::size_t n);
// Moves the read position: origin 0 from the start, 1 from the current
// position, 2 from the end; the position is kept within the text.
void dedit_clipseek(long offset, int origin);
void dedit_clipclose();

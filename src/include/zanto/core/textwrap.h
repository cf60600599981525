// Word-wrapping of a text into pieces of at most a given width, shared by the
// tables of the statistics commands, `describe` and the `piece` macro function.
#pragma once
#include <cstddef>

// Copies the k-th piece (from 1) of text wrapped at width into dst (size
// bytes, cut to size - 1 characters); an empty text when there are fewer than
// k pieces or k <= 0.  With hardcut a word longer than the width is cut at the
// width, else the piece runs to the end of that word.  Returns dst.
char* tab_textpiece(char* dst, std::size_t size, int k, int width, const char* text, bool hardcut);
// The number of pieces of text wrapped at width with hard cut; at least 1.
int tab_textlines(const char* text, int width);

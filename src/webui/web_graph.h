// The Graph window on the page: its bitmap as a PNG (zlib level 1) in a
// binary message, the window's handle first (4 bytes, big-endian).  At most
// one frame per 100 ms; a frame held back goes when the 100 ms are over, so
// the last drawing always reaches the page.
#pragma once
#include <string>

#include "zanto/pal/pal.h"

void web_graph_reset();
// Sends the window's bitmap when it changed (or whole) and the pace allows.
void web_graph_flush(pal_hwnd graph, bool whole);
// The PNG of 0x00RRGGBB pixels, 8-bit truecolour, every row unfiltered.
std::string web_png(int width, int height, const std::uint32_t* pixels);

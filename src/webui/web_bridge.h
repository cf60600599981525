// The bridge between pal's windows and the page: the state the page shows
// (the desk windows, the Results pane's rows, the Command line's text and
// selection, the colour scheme), sent as changes once per pump cycle and
// whole when a page connects; and the page's input turned into pal messages.
#pragma once
#include <string>

#include "page_messages.h"

// The page connected: everything is sent again on the next flush.
void web_bridge_reset();
// Builds the messages of what changed since the last flush (whole after a
// reset) and hands each to send.  idle: the program waits for input (an
// idle point of the pump); otherwise it is at work, and input that came
// while it waited may have set that work going.
void web_bridge_flush(void (*send)(const std::string& msg), bool idle = true);
// Applies one decoded page message; false when it names no window it may
// act on (the connection is closed then).
bool web_bridge_apply(const page_msg& m);

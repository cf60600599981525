// The web view's small HTTP/WebSocket server, driven by pal's pump: the
// listening socket and every connection are descriptors in pal_pump's poll
// set; nothing blocks and there are no threads.  One page at a time: a newer
// authenticated page replaces the older, which is told so.
#pragma once
#include <functional>
#include <string>

#include "web_security.h"

struct web_server_hooks {
    // A page connected (send it the whole state).
    std::function<void()> page_opened;
    // A text message from the page; false closes that connection.
    std::function<bool(const std::string& msg)> page_message;
    // Runs before each wait of the pump, while a page is connected; idle at
    // an idle point of the pump (the program waits for input).
    std::function<void(bool idle)> flush;
};

// Binds 127.0.0.1:port (0: any free port) and joins the pump.  False when
// the socket or the secrets cannot be made.
bool web_serve(int port, web_server_hooks hooks);
const web_secrets& web_serversecrets();
// The address to print: http://127.0.0.1:PORT/?t=TOKEN
std::string web_serverurl();
// Queues a text message to the page (nothing when none is connected).
void web_sendpage(const std::string& msg);
// Queues a binary message (a graph frame).
void web_sendpagebinary(const std::string& data);
bool web_pageconnected();
// Sends the last message, waits up to ms for the page's output to leave, and
// closes everything.
void web_stop(const std::string& farewell, int ms);

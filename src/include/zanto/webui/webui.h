// The web view: `zanto --web [--port N] [--url-file F]` serves the program's
// windows to one browser page on 127.0.0.1 (src/webui).
#pragma once
#include <string>

struct webui_options {
    bool web = false;
    int port = 0;
    std::string urlfile;
};
// Takes --web, --port N and --url-file F out of argv (argc shrinks).  0, or
// 1 after printing what is wrong with them.
int webui_takeargs(int& argc, char** argv, webui_options& opts);
// Starts the server and the view before the program starts: prints the
// address with its token and writes it to the URL file, as a new file of
// this user's (anything else already under that name, such as another
// user's file, a link or a FIFO, is refused).  False after an error message:
// the page is then not started.
bool webui_start(const webui_options& opts);
// The program has ended: the page is told so and the server closes.
void webui_end();

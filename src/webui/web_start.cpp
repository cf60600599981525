// Starting and ending the web view: the switches, the server, the printed
// address and the view that stands where the console's would.
#include <cstdlib>
#include <cstring>
#include <string>

#include "page_messages.h"
#include "web_bridge.h"
#include "web_requests.h"
#include "web_server.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/held_files.h"
#include "zanto/platform/platform.h"
#include "zanto/webui/webui.h"

namespace {

void say(const std::string& text) { plat_write(2, text.data(), text.size()); }

void send_page(const std::string& msg) { web_sendpage(msg); }

bool on_message(const std::string& text)
{
    page_msg m;
    std::string why;
    if (!page_decode(text, m, why))
        return false;
    return web_bridge_apply(m);
}

}  // namespace

int webui_takeargs(int& argc, char** argv, webui_options& opts)
{
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        if (std::strcmp(w, "--web") == 0) {
            opts.web = true;
        } else if (std::strcmp(w, "--port") == 0 || std::strcmp(w, "--url-file") == 0) {
            if (i + 1 >= argc) {
                say(std::string("zanto: ") + w + " needs a value\n");
                return 1;
            }
            const char* v = argv[++i];
            if (w[2] == 'p') {
                char* end = nullptr;
                const long port = std::strtol(v, &end, 10);
                if (!*v || *end || port < 0 || port > 65535) {
                    say("zanto: --port needs a number from 0 to 65535\n");
                    return 1;
                }
                opts.port = static_cast<int>(port);
            } else {
                opts.urlfile = v;
            }
        } else {
            argv[out++] = argv[i];
        }
    }
    if (!opts.web && (opts.port != 0 || !opts.urlfile.empty())) {
        say("zanto: --port and --url-file go with --web\n");
        return 1;
    }
    argc = out;
    argv[argc] = nullptr;
    return 0;
}

bool webui_start(const webui_options& opts)
{
    web_server_hooks hooks;
    hooks.page_opened = [] { web_bridge_reset(); };
    hooks.page_message = on_message;
    hooks.flush = [](bool idle) { web_bridge_flush(send_page, idle); };
    if (!web_serve(opts.port, hooks)) {
        say("zanto: cannot listen on 127.0.0.1:" + std::to_string(opts.port) + "\n");
        return false;
    }
    const std::string line = web_serverurl() + "\n";
    // The address carries the sign-in token: it goes only into a new file of
    // this user's, never into what someone else put under the name first.
    // Its folder is reached without following another user's link in a
    // shared folder, and only nothing or a regular file of this user's is
    // replaced there, by a new owner-only file.
    std::string name;
    const plat_held folder = opts.urlfile.empty() ? nullptr : plat_holdparent(opts.urlfile.c_str(), name);
    switch (opts.urlfile.empty() ? PLAT_PUT_OK
            : folder             ? plat_heldreplace(folder.get(), name.c_str(), line, nullptr, PLAT_PUT_FILE)
                                 : PLAT_PUT_FAILED) {
    case PLAT_PUT_OK: break;
    case PLAT_PUT_TAKEN:
        say("zanto: " + opts.urlfile +
            " exists and is not a regular file of yours (another user's file, a link or a FIFO): the address "
            "is not written there and the page is not started\n");
        return false;
    default: say("zanto: cannot write " + opts.urlfile + "\n"); return false;
    }
    plat_write(1, line.data(), line.size());
    // The page is pal's view: boxes, popup menus and the colour and font
    // dialogs wait for its answer.
    web_requests_install();
    // The page shows the windows: the Results window is the output's display
    // (its size sets the line size; the terminal repeats nothing).
    win_state.viewshows = true;
    // Commands come from the page: the terminal is no source of keys (Ctrl-C
    // there is still Break, through the signal).
    con_setterminal(false);
    return true;
}

void webui_end()
{
    web_stop(R"({"t":"ended"})", 500);
    web_requests_uninstall();
}

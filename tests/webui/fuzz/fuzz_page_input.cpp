// libFuzzer entry for everything a page's bytes go through before they reach
// the window code: the request head, WebSocket frames and their reassembly,
// and the decoder of the page's JSON messages.  Each must refuse bad input,
// never crash, hang or read out of bounds.  Built apart from the product
// (see CMakeLists.txt beside this file), with clang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "page_messages.h"
#include "ws_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    page_msg m;
    std::string why;
    (void)page_decode(bytes, m, why);
    http_request req;
    (void)http_parsehead(bytes, req);
    std::string buf(bytes);
    ws_assembler assembler;
    ws_frame f;
    while (ws_takeframe(buf, f, 4096) == ws_parse::frame) {
        int op = 0;
        std::string msg;
        if (assembler.feed(f, &op, &msg, 4096) == ws_assembler::result::message)
            (void)page_decode(msg, m, why);
    }
    return 0;
}

// The byte-level protocols of the web view's own small server: the request
// head of HTTP/1.1 and WebSocket frames (with the SHA-1 and base64 of the
// handshake).  Every parser takes a byte buffer and a size cap, so a fuzzer
// can call it directly; oversized or malformed input is an error, never a
// crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// ---- HTTP request head ----------------------------------------------------------
inline constexpr std::size_t WEB_HEADCAP = 16 * 1024;  // request line and headers

struct http_request {
    std::string method, target, version;
    std::map<std::string, std::string> headers;  // names in lower case; repeated names joined by ", "
    std::size_t headlen = 0;                     // bytes of the head, the blank line included
    std::string header(const std::string& name) const;
};
enum class http_parse { more, ok, bad };
// Parses the head at the start of buf: more (no blank line yet and under the
// cap), ok (req filled), bad (malformed or over WEB_HEADCAP).
http_parse http_parsehead(std::string_view buf, http_request& req);

// ---- The handshake -------------------------------------------------------------
std::string web_sha1(std::string_view data);  // 20 raw bytes
std::string web_base64(std::string_view data);
// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string ws_acceptkey(std::string_view key);

// ---- Frames --------------------------------------------------------------------
inline constexpr int WS_CONT = 0, WS_TEXT = 1, WS_BINARY = 2, WS_CLOSE = 8, WS_PING = 9, WS_PONG = 10;
inline constexpr std::size_t WS_MESSAGECAP = 1024 * 1024;  // one page message, reassembled

struct ws_frame {
    bool fin = false;
    int opcode = 0;
    std::string payload;  // unmasked
};
enum class ws_parse { more, frame, bad };
// Takes one client frame from the front of buf (consumed bytes are erased).
// Client frames must be masked; control frames short and final; a payload
// over cap is bad.
ws_parse ws_takeframe(std::string& buf, ws_frame& out, std::size_t cap = WS_MESSAGECAP);

// Reassembles fragmented messages: feed frames, get whole messages.
struct ws_assembler {
    int opcode = 0;  // of the message under way; 0 none
    std::string data;
    enum class result { none, message, control, bad };
    // message: *op and *msg hold a whole data message; control: a control frame.
    result feed(ws_frame& f, int* op, std::string* msg, std::size_t cap = WS_MESSAGECAP);
};

// A server frame (never masked, always final).
std::string ws_encode(int opcode, std::string_view payload);

// HTTP request heads, WebSocket frames, SHA-1 and base64 for the web view's
// server.  Written out here rather than taken from a library: the handshake
// needs only SHA-1 of one short string, and the frame parser is the one piece
// of the server that reads untrusted bytes, so it stays small and fuzzable.
#include "ws_protocol.h"

#include <array>
#include <cctype>

// The lookup is exact and the stored keys are lower case, so pass "host", not "Host". A missing
// header and one with an empty value both give an empty string.
std::string http_request::header(const std::string& name) const
{
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 0x7f become where char is signed.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Space is not a token character, so "Host : x" and continuation lines that begin with a space are
// refused as bad header names.
bool token_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

// Works on views into buf and copies only the parts it keeps. Until the blank line is found within
// the cap req is untouched; a later bad result can leave it half filled, so read it only after ok.
http_parse http_parsehead(std::string_view buf, http_request& req)
{
    const std::size_t end = buf.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return buf.size() > WEB_HEADCAP ? http_parse::bad : http_parse::more;
    if (end + 4 > WEB_HEADCAP)
        return http_parse::bad;
    req = http_request{};
    req.headlen = end + 4;
    // Keeps the CRLF of the last line but drops the blank one, so every line in the loop ends in
    // CRLF and the find below cannot fail.
    std::string_view head = buf.substr(0, end + 2);
    bool first = true;
    while (!head.empty()) {
        const std::size_t eol = head.find("\r\n");
        const std::string_view line = head.substr(0, eol);
        head.remove_prefix(eol + 2);
        // A lone CR or LF inside a line is caught here too, so no stored value can carry a line
        // break.
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return http_parse::bad;
        if (first) {
            first = false;
            // Exactly two spaces are allowed. In "GET /?t=x HTTP/1.1" a is 3 and b is 9, so the
            // target is the 5 characters from index 4.
            const std::size_t a = line.find(' ');
            const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
            if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos)
                return http_parse::bad;
            req.method = std::string(line.substr(0, a));
            req.target = std::string(line.substr(a + 1, b - a - 1));
            req.version = std::string(line.substr(b + 1));
            if (req.method.empty() || req.target.empty() || req.version.rfind("HTTP/1.", 0) != 0)
                return http_parse::bad;
            for (char c : req.method)
                if (!token_char(c))
                    return http_parse::bad;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            return http_parse::bad;
        const std::string_view name = line.substr(0, colon);
        for (char c : name)
            if (!token_char(c))
                return http_parse::bad;
        std::string key = lower(name);
        const std::string value(trim(line.substr(colon + 1)));
        auto it = req.headers.find(key);
        if (it == req.headers.end())
            req.headers.emplace(std::move(key), value);
        else
            it->second += ", " + value;
    }
    return first ? http_parse::bad : http_parse::ok;
}

// ---- SHA-1 (FIPS 180-4) ------------------------------------------------------------
std::string web_sha1(std::string_view data)
{
    std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::string msg(data);
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    msg += static_cast<char>(0x80);
    // Stops 8 bytes short of a block to leave room for the bit count. "abc" grows to 4 bytes with
    // the 0x80 mark, then to 56, then to 64; a 56-byte input no longer fits one block and ends at
    // 128.
    while (msg.size() % 64 != 56)
        msg += '\0';
    for (int i = 7; i >= 0; --i)
        msg += static_cast<char>((bits >> (i * 8)) & 0xff);
    // n must stay between 1 and 31, since a shift by 32 is undefined for a 32-bit value.
    auto rol = [](std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
    for (std::size_t off = 0; off < msg.size(); off += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(msg.data() + off + 4 * i);
            w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i)
            w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999u;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1u;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6u;
            const std::uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rol(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::string out;
    for (std::uint32_t v : h)
        for (int i = 3; i >= 0; --i)
            out += static_cast<char>((v >> (i * 8)) & 0xff);
    return out;
}

std::string web_base64(std::string_view data)
{
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8) | static_cast<unsigned char>(data[i + 2]);
        out += abc[(v >> 18) & 63], out += abc[(v >> 12) & 63], out += abc[(v >> 6) & 63], out += abc[v & 63];
    }
    // One or two bytes are left over, padded with zero bits and then "=" up to four characters:
    // "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < data.size()) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size())
            v |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += abc[(v >> 18) & 63], out += abc[(v >> 12) & 63];
        out += i + 1 < data.size() ? abc[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The key is hashed as the text the client sent, not base64-decoded first. The GUID is fixed by
// the WebSocket standard, and the 20-byte digest always encodes to 28 characters.
std::string ws_acceptkey(std::string_view key)
{
    std::string s(key);
    s += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    return web_base64(web_sha1(s));
}

// ---- Frames ------------------------------------------------------------------------
ws_parse ws_takeframe(std::string& buf, ws_frame& out, std::size_t cap)
{
    if (buf.size() < 2)
        return ws_parse::more;
    const auto* b = reinterpret_cast<const unsigned char*>(buf.data());
    const bool fin = (b[0] & 0x80) != 0;
    const int op = b[0] & 0x0f;
    if ((b[0] & 0x70) != 0)
        return ws_parse::bad;  // no extensions were agreed
    if (op != WS_CONT && op != WS_TEXT && op != WS_BINARY && op != WS_CLOSE && op != WS_PING && op != WS_PONG)
        return ws_parse::bad;
    if ((b[1] & 0x80) == 0)
        return ws_parse::bad;  // clients must mask
    // Values up to 125 are the length itself; 126 means a 16-bit length follows and 127 a 64-bit
    // one, both high byte first.
    std::uint64_t len = b[1] & 0x7f;
    std::size_t pos = 2;
    if (len == 126) {
        if (buf.size() < 4)
            return ws_parse::more;
        len = (std::uint64_t{b[2]} << 8) | b[3];
        pos = 4;
    } else if (len == 127) {
        if (buf.size() < 10)
            return ws_parse::more;
        len = 0;
        for (int i = 0; i < 8; ++i)
            len = (len << 8) | b[2 + i];
        pos = 10;
    }
    if (op >= WS_CLOSE && (!fin || len > 125))
        return ws_parse::bad;
    // Checked before waiting for the payload, so a frame that merely announces a huge length is
    // refused at once instead of being buffered. It also keeps the sum below from wrapping under
    // the default cap.
    if (len > cap)
        return ws_parse::bad;
    if (buf.size() < pos + 4 + len)
        return ws_parse::more;
    // mask points into buf, so the unmasking has to be finished before the erase below. A text
    // frame starting 0x81 0x85 has a 5-byte payload and uses 2 + 4 + 5 = 11 bytes.
    const unsigned char* mask = b + pos;
    pos += 4;
    out.fin = fin;
    out.opcode = op;
    out.payload.assign(buf, pos, static_cast<std::size_t>(len));
    for (std::size_t i = 0; i < out.payload.size(); ++i)
        out.payload[i] = static_cast<char>(out.payload[i] ^ mask[i % 4]);
    buf.erase(0, pos + static_cast<std::size_t>(len));
    return ws_parse::frame;
}

// opcode is nonzero exactly while a fragmented message is open, and data holds its payload so far.
// After bad that state is not reset.
ws_assembler::result ws_assembler::feed(ws_frame& f, int* op, std::string* msg, std::size_t cap)
{
    // Control frames may arrive between the fragments of a message, so they are handed back before
    // opcode or data is touched.
    if (f.opcode >= WS_CLOSE)
        return result::control;
    if (f.opcode == WS_CONT) {
        if (opcode == 0)
            return result::bad;
    } else {
        // A new text or binary frame may not begin while another message is unfinished; only
        // continuations may follow.
        if (opcode != 0)
            return result::bad;
        opcode = f.opcode;
        data.clear();
    }
    // The cap covers the sum of the fragments, which the per-frame check cannot see: with 1024 KiB
    // allowed, three fragments of 400 KiB each pass there, but the third fails here.
    if (data.size() + f.payload.size() > cap)
        return result::bad;
    data += f.payload;
    if (!f.fin)
        return result::none;
    *op = opcode;
    *msg = std::move(data);
    // A moved-from string has unspecified contents, so it is cleared explicitly before the next
    // message.
    data.clear();
    opcode = 0;
    return result::message;
}

// Uses the shortest length form that fits: 125 bytes take one length byte, while 200 bytes take
// 126, 0x00, 0xC8. The length byte never exceeds 127, so the mask bit stays clear.
std::string ws_encode(int opcode, std::string_view payload)
{
    std::string out;
    out += static_cast<char>(0x80 | (opcode & 0x0f));
    const std::uint64_t n = payload.size();
    if (n < 126)
        out += static_cast<char>(n);
    else if (n < 65536) {
        out += static_cast<char>(126);
        out += static_cast<char>((n >> 8) & 0xff), out += static_cast<char>(n & 0xff);
    } else {
        out += static_cast<char>(127);
        for (int i = 7; i >= 0; --i)
            out += static_cast<char>((n >> (i * 8)) & 0xff);
    }
    out.append(payload);
    return out;
}

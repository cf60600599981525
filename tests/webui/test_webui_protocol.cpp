// The byte-level pieces of the web view's server, alone: SHA-1 and base64 of
// the handshake, request heads, client frames, the request checks, and the
// decoder of the page's messages (with a mutation loop that feeds both
// parsers damaged input under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "page_messages.h"
#include "web_security.h"
#include "ws_protocol.h"

namespace {

// Two lowercase hex digits for each byte, the high half first: byte 0xa9 becomes "a9". It lets the
// raw digests from web_sha1 be compared with readable text.
std::string hexof(const std::string& s)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned so that a byte of 0x80 or more shifts to an index of 8 to 15.
    // A signed char could go negative and index before the digit table.
    for (unsigned char c : s)
        out += d[c >> 4], out += d[c & 15];
    return out;
}

// A masked client frame, as a browser sends it.
std::string client_frame(int opcode, const std::string& payload, bool fin = true)
{
    // The bytes go in wire order: flags and opcode, length, mask, masked payload. There is no form
    // here for a 64-bit length, so a payload must stay under 65536 bytes or the two length bytes
    // would lose its high part.
    std::string f;
    // The top bit marks the last fragment and the low four bits hold the opcode, so a final text
    // frame starts with 0x81. An opcode above 15 would spill into the reserved bits.
    f += static_cast<char>((fin ? 0x80 : 0) | opcode);
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    // The 0x80 in the second byte says that a mask follows. Lengths up to 125 fit beside it, as
    // 126 and 127 there announce a longer length field.
    if (payload.size() < 126)
        f += static_cast<char>(0x80 | payload.size());
    else {
        // The marker 126 is followed by the length in two bytes, high byte first: a payload of 300
        // gives 0x01 0x2c.
        f += static_cast<char>(0x80 | 126);
        f += static_cast<char>(payload.size() >> 8), f += static_cast<char>(payload.size() & 0xff);
    }
    // The length 4 is given because the mask is four raw bytes with no terminating zero.
    f.append(reinterpret_cast<const char*>(mask), 4);
    // The mask index counts from the first payload byte, not from the start of the frame. Applying
    // the same XOR again gives the payload back, which is how the receiver unmasks it.
    for (std::size_t i = 0; i < payload.size(); ++i)
        f += static_cast<char>(payload[i] ^ mask[i % 4]);
    return f;
}

// Each result is held against a known answer, since a digest or an encoding that is merely
// consistent with itself would still fail a browser's handshake.
TEST(WebHandshake, Sha1Base64AndAcceptKey)
{
    EXPECT_EQ(hexof(web_sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexof(web_sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // SHA-1 works in blocks of 64 bytes. The two inputs above fit in one padded block, while 1000
    // bytes fill 15 blocks and leave 40 over, so this one also checks the state carried from block
    // to block.
    EXPECT_EQ(hexof(web_sha1(std::string(1000, 'a'))), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
    // The lengths 0 to 5 go twice through the possible remainders of a division by three: one byte
    // left over gives "==", two give "=", none gives no padding.
    const struct {
        const char* in;
        const char* out;
    } b64[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
    for (const auto& c : b64)
        EXPECT_EQ(web_base64(c.in), c.out) << c.in;
    // The example of the WebSocket protocol's own description.
    EXPECT_EQ(ws_acceptkey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// The parser has three answers: more for a head that may still be completed, ok for a whole one,
// and bad for one that further bytes cannot mend.
TEST(WebHttp, RequestHeads)
{
    http_request r;
    // Both lines are complete, but the blank line that ends a head has not come yet, so the caller
    // has to read on.
    EXPECT_EQ(http_parsehead("GET / HTTP/1.1\r\nHost: a\r\n", r), http_parse::more);
    // The bytes after the blank line are there to show that they neither disturb the parse nor
    // count as part of the head.
    ASSERT_EQ(http_parsehead("GET /x HTTP/1.1\r\nHost: a:1\r\nCookie: a=1\r\ncookie: b=2\r\n\r\nrest", r),
              http_parse::ok);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/x");
    // Lookup by the lowercase name finds a header sent as "Host", and the space after the colon is
    // not part of the value.
    EXPECT_EQ(r.header("host"), "a:1");
    // A header sent twice, here in different case, reads as one value, the parts joined by a comma
    // and a space in the order they came.
    EXPECT_EQ(r.header("cookie"), "a=1, b=2");
    // The length takes in the blank line but not "rest", so it is the offset at which the bytes
    // after the head begin.
    EXPECT_EQ(r.headlen, std::string("GET /x HTTP/1.1\r\nHost: a:1\r\nCookie: a=1\r\ncookie: b=2\r\n\r\n").size());
    // Each entry ends with a blank line, so none can be answered with more. In order: no version,
    // a fourth word on the request line, another protocol, a header line without a colon, a space
    // in a header name, a control byte in a value, and no request line at all.
    const char* bad[] = {"GET /\r\n\r\n",
                         "GET / HTTP/1.1 x\r\n\r\n",
                         "GET / FTP/1.0\r\n\r\n",
                         "GET / HTTP/1.1\r\nNoColon\r\n\r\n",
                         "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n",
                         "GET / HTTP/1.1\r\nA: b\x01\r\n\r\n",
                         "\r\n\r\n"};
    for (const char* b : bad)
        EXPECT_EQ(http_parsehead(b, r), http_parse::bad) << b;
    // Over the cap without an end: refused, not buffered for ever.
    EXPECT_EQ(http_parsehead("GET / HTTP/1.1\r\nA: " + std::string(WEB_HEADCAP, 'x'), r), http_parse::bad);
}

TEST(WebFrames, ClientFramesAndReassembly)
{
    // Two frames lie in one buffer, as they may after a single read. Each call must take exactly
    // one off the front and leave the rest; the second frame needs the two-byte length form.
    std::string buf = client_frame(WS_TEXT, "hello") + client_frame(WS_TEXT, std::string(300, 'z'));
    ws_frame f;
    ASSERT_EQ(ws_takeframe(buf, f), ws_parse::frame);
    EXPECT_EQ(f.payload, "hello");
    ASSERT_EQ(ws_takeframe(buf, f), ws_parse::frame);
    EXPECT_EQ(f.payload, std::string(300, 'z'));
    EXPECT_TRUE(buf.empty());
    // Partial frames wait for more.
    std::string part = client_frame(WS_TEXT, "abcdef").substr(0, 7);
    // The whole frame has 12 bytes: 2 of header, 4 of mask and 6 of payload. The 7 kept hold
    // everything but the last five payload bytes, so the length is known and only data is lacking.
    EXPECT_EQ(ws_takeframe(part, f), ws_parse::more);
    // Refused: unmasked, reserved bits, unknown opcode, long or fragmented
    // control frames, and a declared length over the cap (before any payload).
    std::string unmasked = ws_encode(WS_TEXT, "x");
    // ws_encode writes the server's side of the protocol, which carries no mask; the same frame
    // coming from a client breaks the protocol.
    EXPECT_EQ(ws_takeframe(unmasked, f), ws_parse::bad);
    std::string rsv = client_frame(WS_TEXT, "x");
    // Bit 0x40 lies just under the final-fragment bit and belongs to extensions; setting it turns
    // the first byte from 0x81 into 0xc1.
    rsv[0] = static_cast<char>(rsv[0] | 0x40);
    EXPECT_EQ(ws_takeframe(rsv, f), ws_parse::bad);
    std::string op3 = client_frame(3, "x");
    EXPECT_EQ(ws_takeframe(op3, f), ws_parse::bad);
    // A control frame may carry at most 125 bytes, so 126 is the smallest payload that is refused.
    // The frame is otherwise well formed.
    std::string ping = client_frame(WS_PING, std::string(126, 'p'));
    EXPECT_EQ(ws_takeframe(ping, f), ws_parse::bad);
    std::string fragping = client_frame(WS_PING, "p", false);
    EXPECT_EQ(ws_takeframe(fragping, f), ws_parse::bad);
    // The second byte, 0xff, is the mask bit plus 127, which announces a length of eight bytes.
    std::string huge = "\x81\xff";
    // 20 MiB is 0x01400000, sent high byte first as 00 00 00 00 01 40 00 00. The type has to be 64
    // bits wide because the first round of the loop shifts by 56.
    const std::uint64_t n = 20u << 20;
    for (int i = 7; i >= 0; --i)
        huge += static_cast<char>((n >> (8 * i)) & 0xff);
    // Only the 10 header bytes are in the buffer, without even a mask. An answer of more would
    // make the caller go on collecting towards the declared length.
    EXPECT_EQ(ws_takeframe(huge, f), ws_parse::bad);

    // Fragments join; a continuation without a start and a message over the cap are bad.
    ws_assembler a;
    int op = 0;
    std::string msg;
    // The first fragment names the kind of message and is not final; the one after it carries the
    // continuation opcode and the final bit.
    ws_frame p1{false, WS_TEXT, "ab"}, p2{true, WS_CONT, "cd"};
    EXPECT_EQ(a.feed(p1, &op, &msg), ws_assembler::result::none);
    EXPECT_EQ(a.feed(p2, &op, &msg), ws_assembler::result::message);
    EXPECT_EQ(msg, "abcd");
    // The assembler is the one that has just delivered "abcd", so this also shows that a finished
    // message leaves nothing open for a later continuation to join.
    ws_frame stray{true, WS_CONT, "x"};
    EXPECT_EQ(a.feed(stray, &op, &msg), ws_assembler::result::bad);
    ws_assembler b;
    // Each piece of 600 bytes is under the cap of 1000, but together they make 1200: the limit
    // holds for the joined message, not just for each fragment.
    ws_frame big1{false, WS_TEXT, std::string(600, 'a')}, big2{true, WS_CONT, std::string(600, 'a')};
    EXPECT_EQ(b.feed(big1, &op, &msg, 1000), ws_assembler::result::none);
    EXPECT_EQ(b.feed(big2, &op, &msg, 1000), ws_assembler::result::bad);
}

// Parsed heads go through web_authorize with one set of secrets. A request is let in by the token
// in its query, which gives login, or by the session cookie, which gives an asset or the upgrade.
TEST(WebSecurity, RequestTable)
{
    web_secrets s;
    // Making the secrets can fail, and the table below is built from them, so the test stops here
    // if it does.
    ASSERT_TRUE(web_makesecrets(s));
    EXPECT_EQ(s.token.size(), 32u);
    EXPECT_NE(s.token, s.cookie);
    EXPECT_EQ(s.key.size(), 32u);
    EXPECT_NE(s.key, s.token);
    EXPECT_NE(s.key, s.cookie);
    // The port is set before anything is derived from it: the cookie's name carries it, and the
    // Host and Origin values in the table must match it.
    s.port = 4242;
    // Each instance names its cookie apart: another instance's (port 4243)
    // neither counts nor is overwritten.
    EXPECT_EQ(web_cookiename(s), "zanto_session_4242");
    const std::string host = "Host: 127.0.0.1:4242\r\n";
    // Another cookie comes first, so the session's own has to be found by name within the list.
    const std::string cookie = "Cookie: other=1; zanto_session_4242=" + s.cookie + "\r\n";
    const std::string origin = "Origin: http://127.0.0.1:4242\r\n";
    // Most refused rows differ from an accepted one in a single point, so a wrong answer shows
    // which check is at fault. The token and the cookie value are not interchangeable: either in
    // the other's place is forbidden. The upgrade needs both the cookie and the matching Origin.
    // The heads leave out the final blank line, and the asset name is empty for every route but
    // asset.
    const struct {
        std::string head;
        web_route route;
        const char* asset;
    } cases[] = {
        {"GET / HTTP/1.1\r\n" + host, web_route::forbid, ""},
        {"GET /?t=" + s.token + " HTTP/1.1\r\n" + host, web_route::login, ""},
        {"GET /?t=" + s.token + " HTTP/1.1\r\nHost: localhost:4242\r\n", web_route::login, ""},
        {"GET /?t=" + s.cookie + " HTTP/1.1\r\n" + host, web_route::forbid, ""},
        {"GET /?t= HTTP/1.1\r\n" + host, web_route::forbid, ""},
        {"GET /?t=" + s.token + "x HTTP/1.1\r\n" + host, web_route::forbid, ""},
        {"GET /?t=" + s.token + " HTTP/1.1\r\nHost: evil.test:4242\r\n", web_route::forbid, ""},
        {"GET / HTTP/1.1\r\n" + host + cookie, web_route::asset, "index.html"},
        {"GET / HTTP/1.1\r\nHost: evil.test:4242\r\n" + cookie, web_route::forbid, ""},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1:4243\r\n" + cookie, web_route::forbid, ""},
        {"GET / HTTP/1.1\r\n" + cookie, web_route::forbid, ""},
        {"GET / HTTP/1.1\r\n" + host + "Cookie: zanto_session_4242=" + s.token + "\r\n", web_route::forbid, ""},
        {"GET / HTTP/1.1\r\n" + host + "Cookie: zanto_session_4243=" + s.cookie + "\r\n", web_route::forbid, ""},
        {"GET / HTTP/1.1\r\n" + host + "Cookie: zanto_session=" + s.cookie + "\r\n", web_route::forbid, ""},
        {"POST / HTTP/1.1\r\n" + host + cookie, web_route::forbid, ""},
        {"GET /assets/app.js HTTP/1.1\r\n" + host + cookie, web_route::asset, "app.js"},
        {"GET /assets/../index.html HTTP/1.1\r\n" + host + cookie, web_route::forbid, ""},
        {"GET /assets/..%2findex.html HTTP/1.1\r\n" + host + cookie, web_route::forbid, ""},
        {"GET /assets/x/app.js HTTP/1.1\r\n" + host + cookie, web_route::forbid, ""},
        {"GET /assets/app.js?x HTTP/1.1\r\n" + host + cookie, web_route::forbid, ""},
        {"GET /assets/nothere.js HTTP/1.1\r\n" + host + cookie, web_route::forbid, ""},
        {"GET /etc/passwd HTTP/1.1\r\n" + host + cookie, web_route::forbid, ""},
        {"GET /ws HTTP/1.1\r\n" + host + cookie + origin, web_route::upgrade, ""},
        {"GET /ws HTTP/1.1\r\n" + host + cookie + "Origin: http://evil.test\r\n", web_route::forbid, ""},
        {"GET /ws HTTP/1.1\r\n" + host + cookie, web_route::forbid, ""},
        {"GET /ws HTTP/1.1\r\n" + host + origin, web_route::forbid, ""},
    };
    for (const auto& c : cases) {
        http_request r;
        // The blank line that ends a head is added here. A row that did not parse would never
        // reach the check it is meant for, hence the assertion.
        ASSERT_EQ(http_parsehead(c.head + "\r\n", r), http_parse::ok) << c.head;
        const web_decision d = web_authorize(r, s);
        EXPECT_EQ(d.route, c.route) << c.head;
        EXPECT_EQ(d.asset, c.asset) << c.head;
    }
    EXPECT_TRUE(web_secretequal("abc", "abc"));
    EXPECT_FALSE(web_secretequal("abc", "abd"));
    // One secret is a prefix of the other, so a comparison that stopped at the shorter length
    // would wrongly call them equal.
    EXPECT_FALSE(web_secretequal("abc", "abcd"));
}

// Runs page_decode over single messages, checking whether each is accepted, which kind it becomes,
// and that a refusal comes with a reason.
TEST(WebPageMessages, DecoderTable)
{
    // In refused rows the kind is a filler that is not compared. Several rows stand just past a
    // limit: a tool id of 65536 no longer fits 16 bits, an rgb of 16777216 is 0x1000000 and no
    // longer fits 24, and a ch of 1114112 is 0x110000, one past the last Unicode code point.
    // Others give a wrong JSON type, such as 1 for a flag or "13" for a number, which is refused
    // rather than converted.
    const struct {
        const char* json;
        bool ok;
        page_kind kind;
    } cases[] = {
        {R"({"t":"key","w":5,"vk":13,"shift":false,"ctrl":true,"seq":3})", true, page_kind::key},
        {R"({"t":"char","w":5,"ch":228})", true, page_kind::chr},
        {R"({"t":"edit","w":5,"text":"display 2+2","s0":11,"s1":11,"seq":1})", true, page_kind::edit},
        {R"({"t":"edit","w":5,"text":"display 2+2","s0":0,"s1":7,"sel":true,"seq":2})", true, page_kind::edit},
        {R"({"t":"rect","w":5,"x":-3,"y":4,"cx":100,"cy":50,"sizing":true})", true, page_kind::rect},
        {R"({"t":"mouse","w":5,"a":"down","row":2,"col":7})", true, page_kind::mouse},
        {R"({"t":"wheel","w":5,"delta":-120})", true, page_kind::wheel},
        {R"({"t":"scroll","w":5,"code":1,"pos":0})", true, page_kind::scroll},
        {R"({"t":"screen","w":1024,"h":768,"cw":8,"ch":16})", true, page_kind::screen},
        {R"({"t":"tool","w":5,"id":88})", true, page_kind::tool},
        {R"({"t":"tool","w":5})", false, page_kind::key},
        {R"({"t":"tool","w":5,"id":0})", false, page_kind::key},
        {R"({"t":"tool","w":5,"id":65536})", false, page_kind::key},
        {R"({"t":"syscmd","w":5,"code":61472})", true, page_kind::syscmd},  // minimise
        {R"({"t":"syscmd","w":5,"code":61728})", true, page_kind::syscmd},  // restore
        {R"({"t":"syscmd","w":5,"code":61536})", true, page_kind::syscmd},  // close: a dialog's close box
        {R"({"t":"syscmd","w":5,"code":61440})", false, page_kind::key},    // size: not from the page
        {R"({"t":"syscmd","w":5})", false, page_kind::key},
        {R"({"t":"press","w":5,"cap":true,"seq":3})", true, page_kind::press},  // on a caption
        {R"({"t":"press","w":5})", true, page_kind::press},                     // in a body
        {R"({"t":"press","w":5,"cap":1})", false, page_kind::key},
        {R"({"t":"press","cap":true})", false, page_kind::key},
        {R"({"t":"rect","w":5,"x":0,"y":0,"cx":10,"cy":10,"sizing":true,"edge":2})", true, page_kind::rect},
        {R"({"t":"rect","w":5,"x":0,"y":0,"cx":10,"cy":10,"sizing":true,"edge":9})", false, page_kind::key},
        {R"({"t":"ctl","w":5,"a":"click"})", true, page_kind::ctl},
        {R"({"t":"ctl","w":5,"a":"select","pos":3})", true, page_kind::ctl},
        {R"({"t":"ctl","w":5,"a":"updown","delta":-1})", true, page_kind::ctl},
        {R"({"t":"ctl","w":5,"a":"type","text":"x"})", false, page_kind::key},
        {R"({"t":"ctl","w":5,"a":"select","pos":"3"})", false, page_kind::key},
        {R"({"t":"pmouse","w":5,"a":"down","x":10,"y":20,"shift":true})", true, page_kind::pmouse},
        {R"({"t":"pmouse","w":5,"a":"leave"})", true, page_kind::pmouse},
        {R"({"t":"pmouse","w":5,"a":"press","x":1,"y":1})", false, page_kind::key},
        {R"({"t":"menu","w":5,"a":"open","id":517})", true, page_kind::menu},
        {R"({"t":"menu","w":5,"a":"choose","id":160})", true, page_kind::menu},
        {R"({"t":"menu","w":5,"a":"choose"})", false, page_kind::key},
        {R"({"t":"menu","w":5,"a":"close"})", true, page_kind::menu},
        {R"({"t":"menu","w":5,"a":"shut"})", false, page_kind::key},
        {R"({"t":"answer","w":3,"code":2})", true, page_kind::answer},
        {R"({"t":"answer","w":3,"code":1,"rgb":16711680})", true, page_kind::answer},
        {R"({"t":"answer","w":3,"code":1,"rgb":16777216})", false, page_kind::key},
        {R"({"t":"answer","w":3,"code":1,"text":"DejaVu Sans Mono","size":12})", true, page_kind::answer},
        {R"({"t":"answer","w":3,"code":1,"size":0})", false, page_kind::key},
        {R"({"t":"paste","w":5,"text":"display 1\ndisplay 2"})", true, page_kind::paste},
        {R"({"t":"paste","w":5,"over":2000000})", true, page_kind::paste},
        {R"({"t":"paste","w":5})", false, page_kind::key},
        {R"({"t":"paste","text":"55","seq":4})", true, page_kind::paste},  // to the focus
        {R"({"t":"paste","w":0,"text":"55"})", false, page_kind::key},
        {R"({"t":"in","vk":65,"ch":97,"seq":9})", true, page_kind::input},
        {R"({"t":"in","vk":8,"ctrl":true})", true, page_kind::input},  // Ctrl+Backspace
        {R"({"t":"in","text":"été"})", true, page_kind::input},        // an input method's text
        {R"({"t":"in","ch":97})", true, page_kind::input},
        {R"({"t":"in"})", false, page_kind::key},
        {R"({"t":"in","vk":0,"ch":97})", false, page_kind::key},
        {R"({"t":"in","vk":255})", false, page_kind::key},
        {R"({"t":"in","vk":65,"ch":1114112})", false, page_kind::key},
        {R"({"t":"in","vk":65,"ctrl":1})", false, page_kind::key},
        {R"({"t":"in","w":5,"vk":65})", true, page_kind::input},
        {R"({"t":"scroll","w":5,"code":4,"pos":30,"h":true})", true, page_kind::scroll},
        {R"({"t":"scroll","w":5,"code":4,"pos":30,"h":1})", false, page_kind::key},
        {R"({"t":"filedlg","w":3,"a":"folder","text":".."})", true, page_kind::filedlg},
        {R"({"t":"filedlg","w":3,"a":"filter","filter":2})", true, page_kind::filedlg},
        {R"({"t":"filedlg","w":3,"a":"ok","text":"auto.dta","confirm":true})", true, page_kind::filedlg},
        {R"({"t":"filedlg","w":3,"a":"cancel"})", true, page_kind::filedlg},
        {R"({"t":"filedlg","w":3,"a":"decline"})", true, page_kind::filedlg},
        {R"({"t":"filedlg","w":3,"a":"open","text":"/etc/passwd"})", false, page_kind::key},
        {R"({"t":"filedlg","w":3,"a":"filter","filter":0})", false, page_kind::key},
        {R"({"t":"filedlg","w":3,"a":"ok","text":7})", false, page_kind::key},
        {R"({"t":"mouse","w":5,"a":"up","row":1,"col":2,"middle":true})", true, page_kind::mouse},
        {R"({)", false, page_kind::key},
        {R"([1,2])", false, page_kind::key},
        {R"({"t":"run","w":5,"text":"shell rm -rf /"})", false, page_kind::key},
        {R"({"t":"key","w":5})", false, page_kind::key},
        {R"({"t":"key","w":0,"vk":13})", false, page_kind::key},
        {R"({"t":"key","w":5,"vk":13.5})", false, page_kind::key},
        {R"({"t":"key","w":5,"vk":"13"})", false, page_kind::key},
        {R"({"t":"key","w":5,"vk":300})", false, page_kind::key},
        {R"({"t":"key","w":5,"vk":13,"shift":1})", false, page_kind::key},
        {R"({"t":"key","w":5,"vk":37,"alt":"yes"})", false, page_kind::key},
        {R"({"t":"char","w":5,"ch":1114112})", false, page_kind::key},
        {R"({"t":"mouse","w":5,"a":"drag","row":2,"col":7})", false, page_kind::key},
        {R"({"t":"screen","w":0,"h":768,"cw":8,"ch":16})", false, page_kind::key},
        // Sizes and positions the program would allocate from are held to a
        // few times the largest screen.
        {R"({"t":"rect","w":5,"x":0,"y":0,"cx":1048576,"cy":1048576})", false, page_kind::key},
        {R"({"t":"rect","w":5,"x":0,"y":0,"cx":60000,"cy":60000})", false, page_kind::key},
        {R"({"t":"rect","w":5,"x":-900000,"y":0,"cx":100,"cy":100})", false, page_kind::key},
        {R"({"t":"rect","w":5,"x":16384,"y":-16384,"cx":8192,"cy":8192})", true, page_kind::rect},
        {R"({"t":"screen","w":60000,"h":60000,"cw":8,"ch":16})", false, page_kind::key},
        {R"({"t":"screen","w":7680,"h":4320,"cw":8,"ch":16})", true, page_kind::screen},
        {R"({"t":"key","w":99999999999,"vk":13})", false, page_kind::key},
        {"{\"t\":\"edit\",\"w\":5,\"text\":\"\xff\",\"s0\":0,\"s1\":0}", false, page_kind::key},
    };
    for (const auto& c : cases) {
        // A new message and reason for each row keep a reason left by an earlier refusal from
        // satisfying the check below.
        page_msg m;
        std::string why;
        EXPECT_EQ(page_decode(c.json, m, why), c.ok) << c.json << " " << why;
        if (c.ok) {
            EXPECT_EQ(m.kind, c.kind) << c.json;
        } else {
            EXPECT_FALSE(why.empty()) << c.json;
        }
    }
    page_msg m;
    std::string why;
    // Alt with a key (the Do-file Editor's Alt+arrows).
    ASSERT_TRUE(page_decode(R"({"t":"key","w":5,"vk":37,"alt":true})", m, why)) << why;
    EXPECT_TRUE(m.alt);
    ASSERT_TRUE(page_decode(R"({"t":"key","w":5,"vk":37})", m, why)) << why;
    // The same m held alt as true from the decode before. A message without the field must put it
    // back to false, or one Alt key would colour the keys after it.
    EXPECT_FALSE(m.alt);
    // The message has the shape of the accepted edits in the table; only the length of its text,
    // 70000 bytes, is out of range.
    std::string long_text = R"({"t":"edit","w":5,"s0":0,"s1":0,"text":")" + std::string(70000, 'a') + "\"}";
    EXPECT_FALSE(page_decode(long_text, m, why));
}

// The page types UTF-8; the program's text is its own bytes (Latin-1): a
// letter becomes its byte, a character beyond Latin-1 "?", and an edit's
// selection, counted in the page's bytes, counts the program's.
TEST(WebPageMessages, TextsComeInTheProgramsBytes)
{
    page_msg m;
    std::string why;
    // Offsets count the decoded text, without the JSON backslashes. In UTF-8 the part up to the e
    // acute ends at byte 9, the space makes 10, the three-byte euro sign 13 and the quote 14. In
    // the program's bytes the accented letter and the euro sign take one each, so 9 becomes 8 and
    // 14 becomes 11.
    ASSERT_TRUE(page_decode("{\"t\":\"edit\",\"w\":5,\"text\":\"di \\\"caf\xc3\xa9 \xe2\x82\xac\\\"\",\"s0\":9,"
                            "\"s1\":14}",
                            m, why))
        << why;
    EXPECT_EQ(m.text, "di \"caf\xe9 ?\"");
    EXPECT_EQ(m.s0, 8);   // after the e acute
    EXPECT_EQ(m.s1, 11);  // after the closing quote
    // The conversion holds for the other kinds that carry text too. The last row spells its
    // characters as JSON escapes instead of raw UTF-8, and they must come out the same way, the
    // one beyond Latin-1 as a single "?".
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {"{\"t\":\"paste\",\"w\":5,\"text\":\"display \\\"\xc3\xbc\\\"\"}", "display \"\xfc\""},
        {"{\"t\":\"answer\",\"w\":3,\"code\":1,\"text\":\"\xc3\x89t\xc3\xa9\"}", "\xc9t\xe9"},
        {"{\"t\":\"filedlg\",\"w\":3,\"a\":\"ok\",\"text\":\"caf\xc3\xa9.dta\"}", "caf\xe9.dta"},
        {"{\"t\":\"paste\",\"w\":5,\"text\":\"\\u00e9\\u4e2d\"}", "\xe9?"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(page_decode(c.json, m, why)) << c.json << " " << why;
        EXPECT_EQ(m.text, c.text) << c.json;
    }
}

// Damaged input of every kind through both parsers: nothing may crash, hang
// or read out of bounds (the sanitizers watch).
TEST(WebPageMessages, MutatedInputNeverCrashes)
{
    // The seeds are valid messages, so a few changed bytes still leave enough structure to get
    // past the first checks of the decoder.
    const std::string seeds[] = {
        R"({"t":"key","w":5,"vk":13,"shift":false,"ctrl":true,"seq":3})",
        R"({"t":"edit","w":5,"text":"display 2+2","s0":11,"s1":11,"seq":1})",
        R"({"t":"mouse","w":5,"a":"down","row":2,"col":7,"shift":true})",
    };
    // The fixed seed makes a failing round come back when the same build is run again.
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string s = seeds[round % 3];
        const int edits = 1 + static_cast<int>(rng() % 6);
        // Erasing can use up the whole string, and the remainder by its size would then divide by
        // zero, so the loop stops once it is empty.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const std::size_t at = rng() % s.size();
            // One edit overwrites a byte, erases one to four, or inserts one. An erase that
            // reaches past the end is cut off there by std::string.
            switch (rng() % 3) {
            case 0: s[at] = static_cast<char>(rng() & 0xff); break;
            case 1: s.erase(at, 1 + rng() % 4); break;
            default: s.insert(at, 1, static_cast<char>(rng() & 0xff)); break;
            }
        }
        // The results are not looked at, since a changed digit or letter can leave a message that
        // is still valid.
        page_msg m;
        std::string why;
        (void)page_decode(s, m, why);
        // Opcodes 0 to 10 cover the continuation, data and control frames as well as the
        // unassigned 3 to 7, each with or without the final bit.
        std::string frame = client_frame(static_cast<int>(rng() % 11), s, (rng() & 1) != 0);
        // The overwritten byte may fall in the header, the mask or the payload. A frame has at
        // least its 6 bytes of header and mask, so the remainder is defined even for an empty
        // message.
        frame[rng() % frame.size()] = static_cast<char>(rng() & 0xff);
        ws_frame f;
        // A damaged length can end the frame early and leave its tail to be read as another frame,
        // so frames are taken until the parser wants more or refuses.
        while (!frame.empty() && ws_takeframe(frame, f, 4096) == ws_parse::frame) {}
    }
}

}  // namespace

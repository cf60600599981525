// The web view end to end: the real program started with --web, driven over
// real sockets as a browser would (HTTP requests, a WebSocket with masked
// frames).  What the page shows is checked in the messages it receives.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "ws_protocol.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int connect_port(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void send_all(int fd, const std::string& s)
{
    std::size_t off = 0;
    while (off < s.size()) {
        const ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        off += static_cast<std::size_t>(n);
    }
}

// Reads what arrives within ms; false when the peer closed.
bool read_some(int fd, std::string& into, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return true;
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
        return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
}

// A masked text frame, as a browser sends it.
std::string client_frame(int opcode, const std::string& payload)
{
    std::string f;
    f += static_cast<char>(0x80 | opcode);
    if (payload.size() < 126)
        f += static_cast<char>(0x80 | payload.size());
    else if (payload.size() < 65536) {
        f += static_cast<char>(0x80 | 126);
        f += static_cast<char>(payload.size() >> 8), f += static_cast<char>(payload.size() & 0xff);
    } else {
        f += static_cast<char>(0x80 | 127);
        for (int i = 7; i >= 0; --i)
            f += static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> (8 * i)) & 0xff);
    }
    const char mask[4] = {0x1a, 0x2b, 0x3c, 0x4d};
    f.append(mask, 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        f += static_cast<char>(payload[i] ^ mask[i % 4]);
    return f;
}

// The page as the server sees it: a WebSocket and the model the page keeps
// (windows, Results rows, the Command line).
struct page {
    int fd = -1;
    std::string in;
    bool closed = false;
    int close_code = 0;  // the code of the close frame received, 0 before one
    json windows;
    std::vector<json> rows;
    json info;
    std::string edit_text;
    std::uint32_t edit = 0, pane = 0, results_frame = 0;
    json results_window;
    std::vector<std::string> texts;  // every text message, in order
    std::uint64_t seq = 0;
    json more;     // the last --more-- state
    json menubar;  // the last menu bar
    long top = 0;  // the Results pane's top line
    // The controls of each panel as the page holds them: sent as changes.
    std::map<std::uint32_t, std::map<std::uint32_t, json>> ctl_items;
    std::map<std::uint32_t, std::vector<std::uint32_t>> ctl_order;

    ~page()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void send(const json& j) { send_all(fd, client_frame(WS_TEXT, j.dump())); }
    void apply(const json& m)
    {
        const std::string t = m.value("t", "");
        if (t == "windows") {
            windows = m;
            for (const json& w : m["list"]) {
                if (w.contains("pane"))
                    pane = w["pane"]["h"], results_frame = w["h"], results_window = w;
                if (w.contains("edit"))
                    edit = w["edit"]["h"];
            }
        } else if (t == "rows") {
            const std::size_t shift = m["shift"], from = m["from"], n = m["n"];
            rows.erase(rows.begin(), rows.begin() + static_cast<long>(std::min(shift, rows.size())));
            rows.resize(n);
            for (std::size_t i = 0; i < m["rows"].size(); ++i)
                rows[from + i] = m["rows"][i];
            info = m["info"];
            top = m["top"];
        } else if (t == "controls") {
            const std::uint32_t root = m["w"];
            auto& items = ctl_items[root];
            for (const json& c : m["list"])
                items[c["h"]] = c;
            ctl_order[root] = m["order"].get<std::vector<std::uint32_t>>();
            std::erase_if(items, [&](const auto& e) {
                const auto& o = ctl_order[root];
                return std::find(o.begin(), o.end(), e.first) == o.end();
            });
        } else if (t == "more") {
            more = m;
        } else if (t == "menubar") {
            menubar = m;
        } else if (t == "edit") {
            if (m["seq"].get<std::uint64_t>() >= seq)
                edit_text = m["text"];
        }
    }
    // Reads messages until pred holds or ms pass.
    bool wait(const std::function<bool()>& pred, int ms = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (;;) {
                if (in.size() < 2)
                    break;
                const auto* b = reinterpret_cast<const unsigned char*>(in.data());
                std::uint64_t len = b[1] & 0x7f;
                std::size_t pos = 2;
                if (len == 126) {
                    if (in.size() < 4)
                        break;
                    len = (b[2] << 8) | b[3], pos = 4;
                } else if (len == 127) {
                    if (in.size() < 10)
                        break;
                    len = 0;
                    for (int i = 0; i < 8; ++i)
                        len = (len << 8) | b[2 + i];
                    pos = 10;
                }
                if (in.size() < pos + len)
                    break;
                const int op = b[0] & 15;
                const std::string payload = in.substr(pos, len);
                in.erase(0, pos + len);
                if (op == WS_TEXT) {
                    texts.push_back(payload);
                    apply(json::parse(payload));
                } else if (op == WS_CLOSE) {
                    closed = true;
                    if (payload.size() >= 2)
                        close_code =
                            (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
                }
            }
            if (pred())
                return true;
            if (closed || std::chrono::steady_clock::now() > until)
                return false;
            if (!read_some(fd, in, 50))
                closed = true;
        }
    }
    // The Results rows' texts.
    std::vector<std::string> row_texts() const
    {
        std::vector<std::string> out;
        for (const json& r : rows)
            out.push_back(r.is_array() ? r[0].get<std::string>() : "");
        return out;
    }
    // The colour class of the first run of the last row whose text is text.
    int colour_of(const std::string& text) const
    {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            if (it->is_array() && (*it)[0] == text && !(*it)[1].empty())
                return (*it)[1][0][2];
        return -1;
    }
    bool has_row(const std::string& text) const { return colour_of(text) >= 0; }
    // Types a line into the Command line and presses Enter, as the page does.
    void type_line(const std::string& line)
    {
        send({{"t", "edit"}, {"w", edit}, {"text", line}, {"s0", line.size()}, {"s1", line.size()}, {"seq", ++seq}});
        key(13);
    }
    void key(int vk, bool shift = false, bool ctrl = false)
    {
        send({{"t", "key"}, {"w", edit}, {"vk", vk}, {"shift", shift}, {"ctrl", ctrl}, {"seq", ++seq}});
    }
    // A character typed into window w (the Command line when 0).
    void chr(int ch, std::uint32_t w = 0) { send({{"t", "char"}, {"w", w ? w : edit}, {"ch", ch}, {"seq", ++seq}}); }
    bool more_on() const { return more.is_object() && more["on"] == true; }
    // The controls of a panel in order, as {"list": [...]}.
    json controls(std::uint32_t root) const
    {
        json list = json::array();
        const auto o = ctl_order.find(root);
        const auto it = ctl_items.find(root);
        if (o != ctl_order.end() && it != ctl_items.end())
            for (std::uint32_t h : o->second)
                if (const auto c = it->second.find(h); c != it->second.end())
                    list.push_back(c->second);
        return json{{"list", list}};
    }
    // The last row's text.
    std::string last_row() const
    {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            if (it->is_array() && !(*it)[0].get<std::string>().empty())
                return (*it)[0];
        return {};
    }
};

class WebServer : public ::testing::Test {
protected:
    fs::path dir;
    pid_t pid = -1;
    int port = 0;
    std::string token, cookie, key;
    rlim_t nofile = 0;  // the program's limit of open descriptors (0: inherited)

    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zweb.XXXXXX";
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = templ;
        fs::create_directories(dir / "cfg");
        fs::create_directories(dir / "tmp");
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::chdir(dir.c_str());
            ::setenv("ZANTO_CONFIG_DIR", (dir / "cfg").c_str(), 1);
            // The program's temporary files go under the test's folder, which TearDown removes.
            ::setenv("ZANTOTMP", (dir / "tmp").c_str(), 1);
            ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
            const int null_in = ::open("/dev/null", O_RDONLY);
            const int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(null_in, 0), ::dup2(out, 1), ::dup2(out, 2);
            if (nofile) {
                const rlimit rl{nofile, nofile};
                ::setrlimit(RLIMIT_NOFILE, &rl);
            }
            const std::string url = (dir / "url").string();
            ::execl(ZANTO_BINARY, ZANTO_BINARY, "-q", "--web", "--port", "0", "--url-file", url.c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 1200 && read_file(dir / "url").find('\n') == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::string url = read_file(dir / "url");
        // http://127.0.0.1:PORT/?t=TOKEN#KEY: the key in the fragment never reaches a server.
        const std::size_t colon = url.rfind(':'), t = url.find("/?t="), hash = url.find('#');
        ASSERT_NE(t, std::string::npos) << url << read_file(dir / "out.txt");
        ASSERT_NE(hash, std::string::npos) << url;
        port = std::stoi(url.substr(colon + 1));
        token = url.substr(t + 4, hash - t - 4);
        key = url.substr(hash + 1, url.find('\n') - hash - 1);
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(key.size(), 32u);
        // The cookie, as a browser gets it from the printed address.
        const std::string r = request("GET /?t=" + token + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
        const std::size_t c = r.find(cookie_name() + "=");
        ASSERT_NE(c, std::string::npos) << r;
        cookie = r.substr(c + cookie_name().size() + 1, 32);
    }
    // Each instance names its cookie apart (a browser sends every port's cookies of 127.0.0.1).
    std::string cookie_name() const { return "zanto_session_" + std::to_string(port); }
    void TearDown() override
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    // One HTTP exchange; the answer read until the server closes (20 s at
    // most).  The request leaves delay_ms after the connect (a slow browser's).
    std::string request(const std::string& raw, int delay_ms = 0)
    {
        const int fd = connect_port(port);
        if (fd < 0)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        send_all(fd, raw);
        std::string out;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && read_some(fd, out, 100)) {}
        ::close(fd);
        return out;
    }
    std::string upgrade_head(const std::string& origin, bool with_cookie = true)
    {
        return "GET /ws HTTP/1.1\r\nHost: " + host() + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
               (origin.empty() ? "" : "Origin: " + origin + "\r\n") +
               (with_cookie ? "Cookie: " + cookie_name() + "=" + cookie + "\r\n" : "");
    }
    // A WebSocket upgraded with the cookie, Host and Origin, before its first message.
    std::unique_ptr<page> upgraded()
    {
        auto p = std::make_unique<page>();
        p->fd = connect_port(port);
        send_all(p->fd, upgrade_head("http://" + host()) + "\r\n");
        while (p->in.find("\r\n\r\n") == std::string::npos)
            if (!read_some(p->fd, p->in, 5000))
                break;
        const std::size_t end = p->in.find("\r\n\r\n");
        EXPECT_NE(p->in.find("101 Switching Protocols"), std::string::npos)
            << p->in << alive() << read_file(dir / "out.txt");
        EXPECT_NE(p->in.find("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="), std::string::npos);
        p->in.erase(0, end == std::string::npos ? p->in.size() : end + 4);
        return p;
    }
    // A page connected and shown the whole state (its key sent first, its size reported).
    std::unique_ptr<page> open_page()
    {
        auto p = upgraded();
        send_all(p->fd, client_frame(WS_TEXT, key));
        p->send({{"t", "screen"}, {"w", 1024}, {"h", 768}, {"cw", 8}, {"ch", 16}});
        EXPECT_TRUE(p->wait([&] { return p->edit && p->pane && !p->info.is_null(); }));
        return p;
    }
    bool alive() { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
};

std::string status_line(const std::string& r) { return r.substr(0, r.find("\r\n")); }

TEST_F(WebServer, SecurityTable)
{
    const std::string h = "Host: " + host() + "\r\n";
    const std::string ck = "Cookie: " + cookie_name() + "=" + cookie + "\r\n";
    const struct {
        std::string head;
        const char* status;
    } cases[] = {
        {"GET / HTTP/1.1\r\n" + h, "HTTP/1.1 403 Forbidden"},
        {"GET /?t=00000000000000000000000000000000 HTTP/1.1\r\n" + h, "HTTP/1.1 403 Forbidden"},
        {"GET / HTTP/1.1\r\nHost: evil.test:" + std::to_string(port) + "\r\n" + ck, "HTTP/1.1 403 Forbidden"},
        {upgrade_head("http://evil.test"), "HTTP/1.1 403 Forbidden"},
        {upgrade_head("http://" + host(), false), "HTTP/1.1 403 Forbidden"},
        {"GET /assets/../index.html HTTP/1.1\r\n" + h + ck, "HTTP/1.1 403 Forbidden"},
        {"GET /assets/%2e%2e/index.html HTTP/1.1\r\n" + h + ck, "HTTP/1.1 403 Forbidden"},
        {"GET /../../etc/passwd HTTP/1.1\r\n" + h + ck, "HTTP/1.1 403 Forbidden"},
        {"GET / HTTP/1.1\r\n" + h + ck, "HTTP/1.1 200 OK"},
        {"GET /assets/app.js HTTP/1.1\r\n" + h + ck, "HTTP/1.1 200 OK"},
        {"garbage\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& c : cases) {
        const std::string r = request(c.head + "\r\n");
        EXPECT_EQ(status_line(r), c.status) << c.head;
        // Every answer carries the page's policy headers.
        EXPECT_NE(r.find("Content-Security-Policy: default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'; "
                         "base-uri 'none'; form-action 'none'\r\n"),
                  std::string::npos)
            << c.head;
        EXPECT_NE(r.find("X-Content-Type-Options: nosniff"), std::string::npos);
        EXPECT_NE(r.find("Referrer-Policy: no-referrer"), std::string::npos);
        if (std::string(c.status).find("403") != std::string::npos) {
            const std::size_t body = r.find("\r\n\r\n");
            ASSERT_NE(body, std::string::npos) << c.head;
            // A refusal says how to get back in, and nothing of the request or the secrets.
            EXPECT_EQ(r.substr(body + 4),
                      "Zanto does not know this page. To show Zanto here, open the address Zanto printed when "
                      "it started.\n")
                << c.head;
        }
    }
    // The printed address trades its token for an HttpOnly, SameSite=Strict cookie.
    const std::string login = request("GET /?t=" + token + " HTTP/1.1\r\n" + h + "\r\n");
    EXPECT_EQ(status_line(login), "HTTP/1.1 303 See Other");
    EXPECT_NE(login.find("Location: /\r\n"), std::string::npos);
    EXPECT_NE(login.find("; Path=/; HttpOnly; SameSite=Strict\r\n"), std::string::npos);
    EXPECT_EQ(login.find(token), std::string::npos) << "the token is not echoed";
    // The page asks for nothing but its own server's files.
    const std::string html = request("GET / HTTP/1.1\r\n" + h + ck + "\r\n");
    EXPECT_EQ(html.find("http:"), std::string::npos);
    EXPECT_EQ(html.find("style="), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);

    // The address file is the owner's only; the socket listens on 127.0.0.1 only.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "url").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string tcp = read_file("/proc/" + std::to_string(pid) + "/net/tcp");
    char want[32];
    std::snprintf(want, sizeof want, ":%04X ", port);
    std::istringstream lines(tcp);
    std::string line;
    int listening = 0;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string sl, local, remote, state;
        f >> sl >> local >> remote >> state;
        if (state == "0A" && local.size() == 13 && local.substr(9) == std::string(want).substr(1, 4)) {
            ++listening;
            EXPECT_EQ(local.substr(0, 8), "0100007F") << line;
        }
    }
    EXPECT_EQ(listening, 1);
    // The token appears nowhere in what the program printed but its one line.
    const std::string out = read_file(dir / "out.txt");
    EXPECT_EQ(out.find(token), out.rfind(token));
    EXPECT_EQ(out.find(key), out.rfind(key));
    // The key is in no answer of the server (a browser keeps the fragment across the redirect).
    EXPECT_EQ(login.find(key), std::string::npos);
    EXPECT_EQ(html.find(key), std::string::npos);
    EXPECT_NE(login.find("Set-Cookie: " + cookie_name() + "="), std::string::npos);
    EXPECT_TRUE(alive());
}

TEST_F(WebServer, CommandsShowInResultsColours)
{
    auto p = open_page();
    p->type_line("display 2+2");
    ASSERT_TRUE(p->wait([&] { return p->has_row("4"); }))
        << p->closed << ::testing::PrintToString(p->texts.size()) << read_file(dir / "out.txt");
    EXPECT_EQ(p->colour_of("4"), 1) << "the Result colour";
    EXPECT_EQ(p->edit_text, "") << "Enter empties the Command line";
    p->type_line("display 2+");
    ASSERT_TRUE(p->wait([&] { return p->has_row("r(198);"); })) << ::testing::PrintToString(p->row_texts());
    // The message in the Error colour, then the return code as a link.
    const std::vector<std::string> texts = p->row_texts();
    const auto rc = std::find(texts.begin(), texts.end(), "r(198);");
    ASSERT_NE(rc, texts.begin());
    EXPECT_EQ(p->colour_of(*(rc - 1)), 4) << *(rc - 1) << ": the Error colour";
    const json& rcrow = p->rows[static_cast<std::size_t>(rc - texts.begin())];
    EXPECT_FALSE(rcrow[2].empty()) << rcrow.dump();
    // PgUp recalls the last command.
    p->key(33);
    EXPECT_TRUE(p->wait([&] { return p->edit_text == "display 2+"; })) << p->edit_text;
    // The scheme's colours reach the page.
    bool scheme = false;
    for (const std::string& t : p->texts)
        scheme |= t.find(R"("t":"scheme")") != std::string::npos;
    EXPECT_TRUE(scheme);
}

TEST_F(WebServer, PaneSizeSetsLineSize)
{
    auto p = open_page();
    // Widen or narrow the Results window so that its pane holds 60 columns.
    const int cols = p->info[1], cw = p->info[5];
    json w = p->results_window;
    const int cx = w["cx"].get<int>() + (60 - cols) * cw;
    p->send({{"t", "rect"},
             {"w", p->results_frame},
             {"x", w["x"]},
             {"y", w["y"]},
             {"cx", cx},
             {"cy", w["cy"]},
             {"sizing", true}});
    ASSERT_TRUE(p->wait([&] { return p->info[1] == 60; })) << p->info.dump();
    p->type_line("display c(linesize)");
    EXPECT_TRUE(p->wait([&] { return p->has_row("60"); })) << ::testing::PrintToString(p->row_texts());
}

TEST_F(WebServer, KeysCompleteAndRunMacros)
{
    auto p = open_page();
    // Each line runs before the next keys are pressed, as when a person types.
    p->type_line("set obs 1");
    p->type_line("generate price = 1");
    ASSERT_TRUE(p->wait([&] { return p->has_row(". generate price = 1"); }));
    // Tab after "pri" completes the variable's name.
    p->send({{"t", "edit"}, {"w", p->edit}, {"text", "list pri"}, {"s0", 8}, {"s1", 8}, {"seq", ++p->seq}});
    p->key(9);
    EXPECT_TRUE(p->wait([&] { return p->edit_text.rfind("list price", 0) == 0; })) << p->edit_text;
    // F2 set to "describe;" runs describe.
    p->type_line("global F2 \"display 40+2;\"");
    ASSERT_TRUE(p->wait([&] { return p->has_row(". global F2 \"display 40+2;\""); }));
    p->send({{"t", "edit"}, {"w", p->edit}, {"text", ""}, {"s0", 0}, {"s1", 0}, {"seq", ++p->seq}});
    p->key(113);
    EXPECT_TRUE(p->wait([&] { return p->has_row("42"); })) << ::testing::PrintToString(p->row_texts());
}

TEST_F(WebServer, ConnectionsReplaceReloadAndRecover)
{
    auto first = open_page();
    first->type_line("display 6*7");
    ASSERT_TRUE(first->wait([&] { return first->has_row("42"); }));
    // A second page takes over; the first is told so and closed.
    auto second = open_page();
    EXPECT_TRUE(first->wait([&] { return first->closed; }));
    bool told = false;
    for (const std::string& t : first->texts)
        told |= t == R"({"t":"replaced"})";
    EXPECT_TRUE(told);
    // A reload shows the same rows.
    EXPECT_TRUE(second->has_row("42")) << ::testing::PrintToString(second->row_texts());
    // Broken JSON, a message kind the page never sends, and a 20 MiB message
    // close only that connection.
    for (const std::string& bad : {std::string("{"), std::string(R"({"t":"run","w":1,"text":"display 1"})")}) {
        auto p = open_page();
        send_all(p->fd, client_frame(WS_TEXT, bad));
        EXPECT_TRUE(p->wait([&] { return p->closed; })) << bad;
    }
    {
        auto p = open_page();
        send_all(p->fd, client_frame(WS_TEXT, std::string(20u << 20, 'x')));
        EXPECT_TRUE(p->wait([&] { return p->closed; }));
    }
    EXPECT_TRUE(alive());
    auto again = open_page();
    again->type_line("display 1+1");
    EXPECT_TRUE(again->wait([&] { return again->has_row("2"); }));
}

// A browser sends the cookies of 127.0.0.1 to every port, so any local web
// server it visits may capture this one, and a program can set Host and
// Origin itself.  The cookie alone opens no page: a socket whose first
// message is not the page's key is closed, is shown nothing, replaces no
// page and runs nothing.
TEST_F(WebServer, TheCookieAloneOpensNoPage)
{
    auto real = open_page();
    real->type_line("display 6*7");
    ASSERT_TRUE(real->wait([&] { return real->has_row("42"); }));
    const std::string typed = "!touch stolen";
    const std::string firsts[] = {
        json{{"t", "screen"}, {"w", 1024}, {"h", 768}, {"cw", 8}, {"ch", 16}}.dump(),
        std::string(32, '0'),
        key.substr(0, 31),
        key + " ",
        "",
    };
    for (const std::string& first : firsts) {
        auto thief = upgraded();
        send_all(thief->fd, client_frame(WS_TEXT, first));
        // What it would type had it become the page.
        thief->edit = real->edit;
        thief->type_line(typed);
        EXPECT_TRUE(thief->wait([&] { return thief->closed; })) << first;
        EXPECT_TRUE(thief->texts.empty()) << first << ": it is shown nothing";
    }
    {
        // The key in a binary message does not count either.
        auto thief = upgraded();
        send_all(thief->fd, client_frame(WS_BINARY, key));
        EXPECT_TRUE(thief->wait([&] { return thief->closed; }));
    }
    // The page is still the page, and nothing the others typed ran.
    real->type_line("display 5*5");
    EXPECT_TRUE(real->wait([&] { return real->has_row("25"); }));
    EXPECT_FALSE(real->closed);
    EXPECT_FALSE(fs::exists(dir / "stolen"));
    EXPECT_TRUE(alive());
}


// One answer read from a connection kept open: its head and as much body as
// its Content-Length says; what follows stays in buf.  Empty when the server
// closed first (or after 20 s).
std::string read_answer(int fd, std::string& buf)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::size_t end = buf.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::size_t cl = buf.find("Content-Length: ");
            const std::size_t len = cl < end ? std::stoul(buf.substr(cl + 16)) : 0;
            if (buf.size() >= end + 4 + len) {
                std::string one = buf.substr(0, end + 4 + len);
                buf.erase(0, end + 4 + len);
                return one;
            }
        }
        if (std::chrono::steady_clock::now() >= until || !read_some(fd, buf, 100))
            return {};
    }
}

// Whether the server closes fd (within 20 s), whatever it still sends first.
bool server_closes(int fd)
{
    std::string ignored;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until)
        if (!read_some(fd, ignored, 100))
            return true;
    return false;
}

// A browser asks to keep its connection and sends the page's requests over
// it: the sign-in's redirect and every signed-in file are answered on it in
// turn (two sent at once as well), so that under a flood a page load waits
// for a place in the system's queue once rather than once per file.  A
// request that does not ask for it, or asks in HTTP/1.0, and every refusal
// end their connection as before, and a kept connection ends when a
// connection's time to become the page is up.
TEST_F(WebServer, ABrowsersRequestsShareAKeptConnection)
{
    const std::string h = "Host: " + host() + "\r\n";
    const std::string ck = "Cookie: " + cookie_name() + "=" + cookie + "\r\n";
    const std::string keep = "Connection: keep-alive\r\n";
    {
        const int fd = connect_port(port);
        ASSERT_GE(fd, 0);
        const struct {
            std::string heads;  // sent in one write
            std::vector<const char*> statuses;
        } steps[] = {
            {"GET /?t=" + token + " HTTP/1.1\r\n" + h + keep + "\r\n", {"HTTP/1.1 303 See Other"}},
            {"GET / HTTP/1.1\r\n" + h + keep + ck + "\r\n", {"HTTP/1.1 200 OK"}},
            {"GET /assets/app.js HTTP/1.1\r\n" + h + "Connection: Keep-Alive\r\n" + ck + "\r\n" +
                 "GET /assets/core.js HTTP/1.1\r\n" + h + "Connection: foo, keep-alive\r\n" + ck + "\r\n",
             {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"}},
            // The cookie is needed on a kept connection as on any other.
            {"GET /assets/app.js HTTP/1.1\r\n" + h + keep + "\r\n", {"HTTP/1.1 403 Forbidden"}},
        };
        std::string buf;
        for (const auto& step : steps) {
            send_all(fd, step.heads);
            for (const char* status : step.statuses) {
                const std::string a = read_answer(fd, buf);
                EXPECT_EQ(status_line(a), status) << step.heads;
                const bool refused = status_line(a) == "HTTP/1.1 403 Forbidden";
                EXPECT_NE(a.find(refused ? "Connection: close\r\n" : "Connection: keep-alive\r\n"), std::string::npos)
                    << a.substr(0, a.find("\r\n\r\n"));
            }
        }
        EXPECT_TRUE(server_closes(fd)) << "a refusal ends its connection";
        ::close(fd);
    }
    // Requests that do not ask to be kept end their connection after the answer.
    for (const std::string& head :
         {"GET / HTTP/1.1\r\n" + h + ck, "GET / HTTP/1.1\r\n" + h + "Connection: close\r\n" + ck,
          "GET / HTTP/1.0\r\n" + h + keep + ck}) {
        const std::string a = request(head + "\r\n");
        EXPECT_EQ(status_line(a), "HTTP/1.1 200 OK") << head;
        EXPECT_NE(a.find("Connection: close\r\n"), std::string::npos) << head;
    }
    {
        // A connection kept busy with requests is still closed when its time is up.
        const int fd = connect_port(port);
        ASSERT_GE(fd, 0);
        const auto start = std::chrono::steady_clock::now();
        std::string buf;
        int answered = 0;
        while (std::chrono::steady_clock::now() < start + std::chrono::seconds(30)) {
            send_all(fd, "GET /assets/style.css HTTP/1.1\r\n" + h + keep + ck + "\r\n");
            if (read_answer(fd, buf).empty())
                break;
            ++answered;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_GE(answered, 2);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        ::close(fd);
    }
    EXPECT_TRUE(alive());
}

// A browser answers the server's close frame with its own, and a write that
// fails on the way (the server's end reset) loses the close code: the page
// then says the connection broke instead of why it was closed.  So a closed
// socket ends its sending and keeps reading what the page still sends (the
// messages it sent before it read the close, then its reply) until the page
// closes its end.
TEST_F(WebServer, AClosedSocketLetsThePageAnswerWhateverItSentMeanwhile)
{
    auto first = open_page();
    struct closing_case {
        const char* what;
        std::function<std::unique_ptr<page>()> close_it;  // returns the socket the server closes
        int code;
    };
    std::unique_ptr<page> keep;
    const closing_case cases[] = {
        {"a socket without the key",
         [&] {
             auto p = upgraded();
             send_all(p->fd, client_frame(WS_TEXT, ""));
             return p;
         },
         4003},
        {"a page replaced by a newer one",
         [&] {
             auto old = std::move(first);
             keep = open_page();
             return old;
         },
         1000},
        {"a page that sent a message it never sends",
         [&] {
             auto p = open_page();
             keep.reset();
             send_all(p->fd, client_frame(WS_TEXT, "{"));
             return p;
         },
         1007},
    };
    for (const closing_case& c : cases) {
        auto p = c.close_it();
        // What the page sent before it read the close arrives after the server closed.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        send_all(p->fd, client_frame(WS_TEXT, json{{"t", "screen"}, {"w", 800}, {"h", 600}}.dump()));
        ASSERT_TRUE(p->wait([&] { return p->closed; })) << c.what;
        EXPECT_EQ(p->close_code, c.code) << c.what;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string code{static_cast<char>(c.code >> 8), static_cast<char>(c.code & 0xff)};
        const std::string reply = client_frame(WS_CLOSE, code);
        const ssize_t sent = ::send(p->fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        EXPECT_EQ(sent, static_cast<ssize_t>(reply.size())) << c.what << ": " << std::strerror(errno);
        // Then the server's end of the stream, not a reset.
        pollfd pf{p->fd, POLLIN, 0};
        ASSERT_EQ(::poll(&pf, 1, 5000), 1) << c.what;
        char buf[64];
        errno = 0;
        EXPECT_EQ(::recv(p->fd, buf, sizeof buf, 0), 0) << c.what << ": " << std::strerror(errno);
    }
    EXPECT_TRUE(alive());
}
// A window size from the page is held to sane bounds before anything is
// allocated from it: a Graph window dragged to 1,048,576 pixels square closes
// that connection only; the program, its data and its windows stay.
TEST_F(WebServer, OversizedWindowFromThePageClosesOnlyThatConnection)
{
    auto p = open_page();
    p->type_line("set obs 5");
    p->type_line("generate x = _n");
    p->type_line("graph7 x x");
    std::uint32_t graph = 0;
    ASSERT_TRUE(p->wait(
        [&] {
            if (p->windows.is_object())
                for (const json& w : p->windows["list"])
                    if (w["cls"] == "ZaGph")
                        graph = w["h"];
            return graph != 0;
        },
        30000))
        << ::testing::PrintToString(p->row_texts());
    p->send({{"t", "rect"}, {"w", graph}, {"x", 0}, {"y", 0}, {"cx", 1048576}, {"cy", 1048576}, {"sizing", true}});
    EXPECT_TRUE(p->wait([&] { return p->closed; }));
    EXPECT_TRUE(alive());
    auto q = open_page();
    q->type_line("display _N*5");
    EXPECT_TRUE(q->wait([&] { return q->has_row("25"); })) << ::testing::PrintToString(q->row_texts());
    bool shown = false;
    for (const json& w : q->windows["list"])
        shown = shown || w["cls"] == "ZaGph";
    EXPECT_TRUE(shown) << "the Graph window stays";
}

// Anyone local may connect without a credential; that must cost little.
// With the program's descriptors limited to 256, 400 connections holding
// half a request each neither keep a new page out nor take the descriptors
// the session's own file commands need; they are closed within seconds, as
// is a socket that never sends the key.
class WebServerFlood : public WebServer {
protected:
    WebServerFlood() { nofile = 256; }
};

TEST_F(WebServerFlood, HalfSentRequestsKeepNeitherThePageNorTheFilesAway)
{
    auto p = open_page();
    constexpr int N = 400;
    std::vector<int> flood;
    for (int i = 0; i < N; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<std::uint16_t>(port));
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);  // under way, or done
        flood.push_back(fd);
    }
    // Each sends half a request head once it is connected (a bounded wait).
    const std::string half = "GET / HTTP/1.1\r\nHost: " + host() + "\r\n";
    std::vector<bool> sent(N, false);
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         std::chrono::steady_clock::now() < until;) {
        int left = 0;
        for (int i = 0; i < N; ++i) {
            if (sent[static_cast<std::size_t>(i)])
                continue;
            pollfd w{flood[static_cast<std::size_t>(i)], POLLOUT, 0};
            if (::poll(&w, 1, 0) == 1 && (w.revents & POLLOUT))
                sent[static_cast<std::size_t>(i)] =
                    ::send(flood[static_cast<std::size_t>(i)], half.data(), half.size(), MSG_NOSIGNAL) > 0;
            left += sent[static_cast<std::size_t>(i)] ? 0 : 1;
        }
        if (!left)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The session's own files.
    p->type_line("set obs 3");
    p->type_line("generate x = _n");
    p->type_line("save flood");
    // The line wraps at 80 columns wherever the folder's path puts it: the
    // rows are read as one text, without the "> " that begins a continued
    // row and without blanks.
    const auto unwrapped = [](const std::vector<std::string>& texts) {
        std::string all;
        for (const std::string& t : texts)
            for (std::size_t i = t.starts_with("> ") ? 2 : 0; i < t.size(); ++i)
                if (t[i] != ' ')
                    all += t[i];
        return all;
    };
    const std::string saved = unwrapped({"file " + (dir / "flood.dta").string() + " saved"});
    ASSERT_TRUE(p->wait(
        [&] { return unwrapped(p->row_texts()).find(saved) != std::string::npos || p->has_row("r(603);"); }, 20000))
        << ::testing::PrintToString(p->row_texts());
    EXPECT_NE(unwrapped(p->row_texts()).find(saved), std::string::npos) << ::testing::PrintToString(p->row_texts());
    p->type_line("use flood, clear");
    p->type_line("display _N*11");
    EXPECT_TRUE(p->wait([&] { return p->has_row("33"); }, 20000)) << ::testing::PrintToString(p->row_texts());
    // A new page loads meanwhile: the document, an asset, the socket.
    const std::string ck = "Cookie: " + cookie_name() + "=" + cookie + "\r\n";
    EXPECT_EQ(status_line(request("GET / HTTP/1.1\r\nHost: " + host() + "\r\n" + ck + "\r\n")), "HTTP/1.1 200 OK");
    EXPECT_EQ(status_line(request("GET /assets/app.js HTTP/1.1\r\nHost: " + host() + "\r\n" + ck + "\r\n")),
              "HTTP/1.1 200 OK");
    auto q = open_page();
    q->type_line("display 4*4");
    EXPECT_TRUE(q->wait([&] { return q->has_row("16"); }, 20000));
    // Every half-sent request is closed within seconds.
    int closed = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
         closed < N && std::chrono::steady_clock::now() < until;) {
        closed = 0;
        for (int& fd : flood) {
            if (fd < 0) {
                ++closed;
                continue;
            }
            char buf[256];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(fd);
                fd = -1;
                ++closed;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(closed, N);
    for (int fd : flood)
        if (fd >= 0)
            ::close(fd);
    // A socket that never sends the key is closed as well.
    auto silent = upgraded();
    EXPECT_TRUE(silent->wait([&] { return silent->closed; }, 12000));
    q->type_line("display 2*3");
    EXPECT_TRUE(q->wait([&] { return q->has_row("6"); }));
    EXPECT_TRUE(alive());
}

// A local process without the secrets floods the server with connections,
// each opened again as soon as the server closes it: sockets that send
// nothing, a slowloris (a request head a line at a time), complete requests
// without the cookie, and WebSockets upgraded with the cookie that never send
// the key, each kind from 66 sockets (just over the server's cap) and from
// 200.  The caps hold, yet a person with the address still signs in: a
// sign-in sent 100 ms after its connect is answered within a second, a new
// page loads and runs a command, and the open page is never pushed out.
enum class flood_kind { idle, slowloris, cookieless_get, cookie_upgrade };

struct flood_case {
    const char* name;
    flood_kind kind;
    int sockets;
};
void PrintTo(const flood_case& c, std::ostream* os) { *os << c.name << ", " << c.sockets << " sockets"; }

// The flood runs in a thread of its own: every socket sends its first bytes
// once connected (a slowloris one more header line each half second), reads
// and drops what arrives, and connects again when the server closes it.  It
// stops when told to, and after two minutes in any case.
class reconnecting_flood {
public:
    reconnecting_flood(int port, int sockets, std::string first, bool trickle)
        : port_(port), sockets_(sockets), first_(std::move(first)), trickle_(trickle)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~reconnecting_flood() { stop(); }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    struct sock {
        int fd = -1;
        bool sent = false;
    };
    void open(sock& s) const
    {
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        s.sent = first_.empty();
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<std::uint16_t>(port_));
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(s.fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);  // under way, or done
    }
    void run()
    {
        std::vector<sock> socks(static_cast<std::size_t>(sockets_));
        for (sock& s : socks)
            open(s);
        const auto start = std::chrono::steady_clock::now();
        auto next_line = start + std::chrono::milliseconds(500);
        std::vector<pollfd> fds(socks.size());
        while (!stop_ && std::chrono::steady_clock::now() < start + std::chrono::minutes(2)) {
            for (std::size_t i = 0; i < socks.size(); ++i)
                fds[i] = {socks[i].fd, static_cast<short>(POLLIN | (socks[i].sent ? 0 : POLLOUT)), 0};
            ::poll(fds.data(), fds.size(), 20);
            for (std::size_t i = 0; i < socks.size(); ++i) {
                sock& s = socks[i];
                bool closed = false;
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    char buf[4096];
                    const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
                    closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                }
                if (closed) {
                    ::close(s.fd);
                    open(s);
                } else if (!s.sent && (fds[i].revents & POLLOUT)) {
                    s.sent = true;
                    send_all(s.fd, first_);
                }
            }
            if (trickle_ && std::chrono::steady_clock::now() >= next_line) {
                next_line += std::chrono::milliseconds(500);
                for (const sock& s : socks)
                    if (s.sent)
                        ::send(s.fd, "X-Flood: 1\r\n", 12, MSG_NOSIGNAL);
            }
        }
        for (const sock& s : socks)
            ::close(s.fd);
    }
    int port_, sockets_;
    std::string first_;
    bool trickle_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class WebServerUnderFlood : public WebServer, public ::testing::WithParamInterface<flood_case> {
protected:
    // The program's open sockets.
    int open_sockets() const
    {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            n += fs::read_symlink(e.path(), ec).string().rfind("socket:", 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_P(WebServerUnderFlood, APersonWithTheAddressStillSignsIn)
{
    auto p = open_page();
    const std::string h = "Host: " + host() + "\r\n";
    std::string first;
    switch (GetParam().kind) {
    case flood_kind::idle: break;
    case flood_kind::slowloris: first = "GET / HTTP/1.1\r\n" + h; break;
    case flood_kind::cookieless_get: first = "GET / HTTP/1.1\r\n" + h + "\r\n"; break;
    case flood_kind::cookie_upgrade: first = upgrade_head("http://" + host()) + "\r\n"; break;
    }
    reconnecting_flood flood(port, GetParam().sockets, first, GetParam().kind == flood_kind::slowloris);
    // The flood fills the server's connections first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The cap holds: 64 connections (one more while a newcomer makes room) and the listening socket.
    for (int i = 0; i < 10; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        EXPECT_LE(open_sockets(), 66);
    // Each sign-in is answered within a second of its request.
    for (int i = 0; i < 3; ++i) {
        const int fd = connect_port(port);
        ASSERT_GE(fd, 0) << "sign-in " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto sent = std::chrono::steady_clock::now();
        send_all(fd, "GET /?t=" + token + " HTTP/1.1\r\n" + h + "\r\n");
        std::string answer;
        while (answer.find("\r\n") == std::string::npos &&
               std::chrono::steady_clock::now() < sent + std::chrono::seconds(5) && read_some(fd, answer, 100)) {}
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
        ::close(fd);
        EXPECT_EQ(status_line(answer), "HTTP/1.1 303 See Other") << "sign-in " << i;
        EXPECT_LT(ms, 1000) << "sign-in " << i;
    }
    // The open page is never pushed out.
    p->type_line("display 6*7");
    EXPECT_TRUE(p->wait([&] { return p->has_row("42"); }, 20000)) << p->closed;
    // A new page loads: the document, an asset, the socket with the key.
    const std::string ck = "Cookie: " + cookie_name() + "=" + cookie + "\r\n";
    EXPECT_EQ(status_line(request("GET / HTTP/1.1\r\n" + h + ck + "\r\n", 100)), "HTTP/1.1 200 OK");
    EXPECT_EQ(status_line(request("GET /assets/app.js HTTP/1.1\r\n" + h + ck + "\r\n")), "HTTP/1.1 200 OK");
    auto q = open_page();
    q->type_line("display 5*5");
    EXPECT_TRUE(q->wait([&] { return q->has_row("25"); }, 20000));
    flood.stop();
    EXPECT_TRUE(alive());
}

INSTANTIATE_TEST_SUITE_P(Kinds, WebServerUnderFlood,
                         ::testing::Values(flood_case{"Idle", flood_kind::idle, 66},
                                           flood_case{"ManyIdle", flood_kind::idle, 200},
                                           flood_case{"Slowloris", flood_kind::slowloris, 66},
                                           flood_case{"CookielessRequests", flood_kind::cookieless_get, 66},
                                           flood_case{"CookieOnlyUpgrades", flood_kind::cookie_upgrade, 66},
                                           flood_case{"ManySlowloris", flood_kind::slowloris, 200},
                                           flood_case{"ManyCookielessRequests", flood_kind::cookieless_get, 200},
                                           flood_case{"ManyCookieOnlyUpgrades", flood_kind::cookie_upgrade, 200}),
                         [](const ::testing::TestParamInfo<flood_case>& info) { return info.param.name; });

// --more-- waits for the page: its state is shown, and a character in the
// Command line or the pane, or a click on the button, answers it; "q" breaks.
TEST_F(WebServer, MoreAnsweredFromThePage)
{
    auto p = open_page();
    p->type_line("set obs 300");
    p->type_line("generate x = 1000 + _n");
    ASSERT_TRUE(p->wait([&] { return p->has_row(". generate x = 1000 + _n"); }));
    EXPECT_FALSE(p->more_on());
    p->type_line("list x, noobs clean");
    ASSERT_TRUE(p->wait([&] { return p->more_on(); })) << ::testing::PrintToString(p->row_texts());
    EXPECT_EQ(p->last_row(), "--more--");
    const auto shown = [&] {
        // The largest value listed so far.
        long most = 0;
        for (const std::string& t : p->row_texts())
            if (t.size() > 2 && t.find_first_not_of(" 0123456789") == std::string::npos)
                most = std::max(most, std::stol(t));
        return most;
    };
    const long first_page = shown();
    EXPECT_GT(first_page, 1000);
    EXPECT_LT(first_page, 1300);
    // Nothing moves while the wait lasts.
    EXPECT_FALSE(p->wait([&] { return shown() != first_page; }, 300));
    // A space in the Command line: the next page.
    p->chr(' ');
    ASSERT_TRUE(p->wait([&] { return shown() > first_page && p->more_on(); }))
        << ::testing::PrintToString(p->row_texts());
    const long second_page = shown();
    EXPECT_EQ(p->edit_text, "") << "the key answered the wait and went into no line";
    // The button's click: the next page.
    ASSERT_NE(p->more["w"].get<std::uint32_t>(), 0u);
    p->send({{"t", "tool"}, {"w", p->more["w"]}, {"id", p->more["id"]}});
    ASSERT_TRUE(p->wait([&] { return shown() > second_page && p->more_on(); }))
        << ::testing::PrintToString(p->row_texts());
    const long third_page = shown();
    // A key typed in the Results pane: Enter shows one line more.
    p->chr(13, p->pane);
    ASSERT_TRUE(p->wait([&] { return shown() == third_page + 1 && p->more_on(); }))
        << shown() << " after " << third_page;
    // "q" ends the listing with a Break.
    p->chr('q');
    ASSERT_TRUE(p->wait([&] { return p->has_row("r(1);"); })) << ::testing::PrintToString(p->row_texts());
    EXPECT_TRUE(p->wait([&] { return !p->more_on(); }));
    EXPECT_LT(shown(), 1300);
    // The program goes on: the next command runs.
    p->type_line("display 5*5");
    EXPECT_TRUE(p->wait([&] { return p->has_row("25"); }));
    // A click on the button when no wait is under way changes nothing.
    p->send({{"t", "tool"}, {"w", p->more["w"]}, {"id", p->more["id"]}});
    p->type_line("display 6*6");
    EXPECT_TRUE(p->wait([&] { return p->has_row("36"); }));
    EXPECT_TRUE(alive());
}

// The scroll bar and the wheel move the rows; the program keeps the top line.
TEST_F(WebServer, ScrollBarAndWheelMoveTheRows)
{
    auto p = open_page();
    p->type_line("set more off");
    p->type_line("set obs 200");
    p->type_line("generate z = 5000 + _n");
    p->type_line("list z, noobs clean");
    // The last value listed, then the prompt (the list pads its lines).
    const auto listed = [&] {
        const std::vector<std::string> t = p->row_texts();
        for (std::size_t i = 0; i + 2 < t.size(); ++i)
            if (t[i] == "    5200  " && t[i + 2] == ". ")
                return true;
        return false;
    };
    ASSERT_TRUE(p->wait(listed)) << ::testing::PrintToString(p->row_texts());
    const long first = p->info[8], bottom = p->top, lines = p->info[2];
    ASSERT_GT(bottom - first, 3 * lines);
    const auto scroll = [&](int code, int pos, long want) {
        p->send({{"t", "scroll"}, {"w", p->pane}, {"code", code}, {"pos", pos}});
        EXPECT_TRUE(p->wait([&] { return p->top == want; })) << code << ": top " << p->top << ", not " << want;
    };
    scroll(6, 0, first);              // to the top
    scroll(4, 5, first + 5);          // the thumb dropped at line 5
    scroll(5, 9, first + 9);          // the thumb dragged
    scroll(3, 0, first + 9 + lines);  // a page down
    scroll(2, 0, first + 9);          // a page up
    scroll(1, 0, first + 10);         // a line down
    // The wheel: one notch down is three lines.
    p->send({{"t", "wheel"}, {"w", p->pane}, {"delta", -120}});
    EXPECT_TRUE(p->wait([&] { return p->top == first + 13; })) << p->top;
    scroll(7, 0, bottom);  // to the bottom
    EXPECT_TRUE(listed());
}

// The terminal shows the address line and nothing of the output; what goes to
// the page does not go to standard output too.
TEST_F(WebServer, TerminalShowsOnlyTheAddress)
{
    auto p = open_page();
    p->type_line("display \"shown on the page\"");
    ASSERT_TRUE(p->wait([&] { return p->has_row("shown on the page"); }));
    p->type_line("display 2+");
    p->type_line("set obs 80");
    p->type_line("generate y = _n");
    p->type_line("list y, noobs clean");
    // The --more-- prompt is the page's too.
    if (p->wait([&] { return p->more_on(); }))
        p->chr('q');
    else
        ADD_FAILURE() << "no --more-- wait";
    EXPECT_TRUE(p->wait([&] { return p->has_row("r(1);"); }));
    p->type_line("exit, clear");
    bool ended = false;
    for (int i = 0; i < 400 && !ended; ++i) {
        ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(ended);
    pid = -1;
    EXPECT_EQ(read_file(dir / "out.txt"),
              "http://127.0.0.1:" + std::to_string(port) + "/?t=" + token + "#" + key + "\n");
}

TEST_F(WebServer, ExitTellsThePage)
{
    auto p = open_page();
    p->type_line("exit, clear");
    EXPECT_TRUE(p->wait([&] {
        for (const std::string& t : p->texts)
            if (t == R"({"t":"ended"})")
                return true;
        return false;
    }));
    int status = -1;
    for (int i = 0; i < 200 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    pid = -1;
}

// The Data Editor on the page: its grid's drawing list, the cell box (a
// control of the one renderer) typed into and committed with Enter (echoed
// in the Results pane), a click on a cell, a button, and the thumb dragged
// over a million observations.
TEST_F(WebServer, DataEditorGridCellBoxAndThumb)
{
    auto p = open_page();
    p->type_line("set memory 64m");
    p->type_line("set obs 1000000");
    p->type_line("generate x = _n");
    p->type_line("edit");
    json ed, ctls;
    // The latest message of kind t (for controls: of the editor's window)
    // that pred accepts.
    const auto latest = [&](const std::string& kind, json& out, const std::function<bool(const json&)>& pred, int ms) {
        return p->wait(
            [&] {
                for (auto it = p->texts.rbegin(); it != p->texts.rend(); ++it)
                    if (it->find(R"("t":")" + kind + '"') != std::string::npos) {
                        json m = json::parse(*it);
                        out = std::move(m);
                        return pred(out);
                    }
                return false;
            },
            ms);
    };
    // A million observations under the sanitizers and a loaded machine: the
    // generate and the editor's automatic Preserve take their time.
    const auto editor = [&](const std::function<bool(const json&)>& pred, int ms = 10000) {
        return latest("dedit", ed, pred, ms);
    };
    const auto control = [&](const std::string& k, long id) {
        for (const json& c : ctls["list"])
            if (c["k"] == k && (id < 0 || c["id"] == id))
                return c;
        return json();
    };
    const auto controls = [&](const std::function<bool(const json&)>& pred, int ms = 10000) {
        return p->wait(
            [&] {
                if (ed.is_null())
                    return false;
                ctls = p->controls(ed["w"]);
                return pred(ctls);
            },
            ms);
    };
    const auto drawn = [&](const std::string& text) {
        for (const json& op : ed["ops"])
            if (op[0] == "t" && op[3].get<std::string>().find(text) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(editor([&](const json& m) { return m["w"] != 0; }, 120000))
        << ::testing::PrintToString(p->texts.size());
    EXPECT_TRUE(drawn("x"));
    // The buttons and the cell box come from the controls renderer; the grid
    // is drawn apart, not twice.
    ASSERT_TRUE(controls([&](const json&) { return !control("edit", -1).is_null(); }));
    EXPECT_FALSE(control("button", 2).is_null());
    for (const json& c : ctls["list"])
        EXPECT_NE(c["h"], ed["grid"]);
    ASSERT_TRUE(p->wait([&] { return p->has_row("- preserve"); }, 60000))
        << ::testing::PrintToString(p->row_texts());  // auto-preserve
    // The cell box: 5 typed and Enter.
    const std::uint32_t box = control("edit", -1)["h"];
    p->send({{"t", "edit"}, {"w", box}, {"text", "5"}, {"s0", 1}, {"s1", 1}});
    p->send({{"t", "key"}, {"w", box}, {"vk", 13}});
    ASSERT_TRUE(p->wait([&] { return p->has_row("- replace x = 5 in 1"); }))
        << ::testing::PrintToString(p->row_texts());
    // A click into the grid's third data row makes its cell current.
    const std::uint32_t grid = ed["grid"];
    // The row pitch from where the observation numbers 1 and 2 are drawn.
    const auto number_y = [&](const std::string& n) {
        long y = -1, x = 1L << 30;
        for (const json& op : ed["ops"])
            if (op[0] == "t" && op[3] == " " + n && op[1].get<long>() < x)
                x = op[1], y = op[2];
        return y;
    };
    const long pitch = number_y("2") - number_y("1");
    ASSERT_GT(pitch, 0);
    p->send({{"t", "pmouse"}, {"w", grid}, {"a", "down"}, {"y", 3 * pitch + 5}, {"x", 100}});
    p->send({{"t", "pmouse"}, {"w", grid}, {"a", "up"}, {"y", 3 * pitch + 5}, {"x", 100}});
    EXPECT_TRUE(controls([&](const json&) { return control("edit", -1)["t"] == "3"; })) << ctls.dump();
    // The thumb dropped in the middle shows observations near 500,000.
    p->send({{"t", "scroll"}, {"w", grid}, {"code", 4}, {"pos", 50}});
    EXPECT_TRUE(editor([&](const json& m) { return m["v"][0] == 50; })) << ed["v"].dump();
    EXPECT_TRUE(drawn(" 505051"));
    // Sort, a button of the editor, echoes.
    p->send({{"t", "ctl"}, {"w", control("button", 2)["h"]}, {"a", "click"}});
    EXPECT_TRUE(p->wait([&] { return p->has_row("- sort x"); }, 120000));  // a stable sort of a million
    EXPECT_TRUE(alive());
}

TEST_F(WebServer, MenuOpenedJustBeforeALineStartsTakesTheBusyStates)
{
    auto p = open_page();
    ASSERT_TRUE(p->wait([&] { return p->menubar.is_object(); }));
    const auto file_items = [&] { return p->menubar["items"][0]["items"]; };
    const json sub = p->menubar["items"][0]["sub"];
    // The line and the File menu's opening in one burst: the menu opens
    // before the line starts.
    const std::string line = "sleep 3000";
    send_all(
        p->fd,
        client_frame(WS_TEXT, json{{"t", "edit"},
                                   {"w", p->edit},
                                   {"text", line},
                                   {"s0", line.size()},
                                   {"s1", line.size()},
                                   {"seq", ++p->seq}}
                                  .dump()) +
            client_frame(
                WS_TEXT,
                json{{"t", "key"}, {"w", p->edit}, {"vk", 13}, {"shift", false}, {"ctrl", false}, {"seq", ++p->seq}}
                    .dump()) +
            client_frame(WS_TEXT, json{{"t", "menu"}, {"w", p->menubar["w"]}, {"a", "open"}, {"id", sub}}.dump()));
    // While the sleep runs the Log submenu (item 7) is grey and Open is not;
    // after it, Log is usable again.
    EXPECT_TRUE(p->wait([&] { return p->has_row(". sleep 3000") && file_items()[7]["grey"] == true; }))
        << file_items().dump();
    EXPECT_EQ(file_items()[0]["grey"], false);
    // When the sleep has ended, the menu still open, Log is usable again.
    EXPECT_TRUE(p->wait([&] { return file_items()[7]["grey"] == false; }, 15000)) << file_items().dump();
    // While the menu is open the keys are its own: closed, the line typed next runs.
    p->send({{"t", "menu"}, {"w", p->menubar["w"]}, {"a", "close"}, {"seq", ++p->seq}});
    p->type_line("display \"after\"");
    EXPECT_TRUE(p->wait([&] { return p->has_row("after"); }, 15000)) << ::testing::PrintToString(p->row_texts());
}

TEST_F(WebServer, DataEditorHorizontalScrollBar)
{
    auto p = open_page();
    p->type_line("set obs 3");
    p->type_line("forvalues i = 1/40 {");
    p->type_line("generate v`i' = `i'");
    p->type_line("}");
    p->type_line("edit");
    json ed;
    const auto editor = [&](const std::function<bool(const json&)>& pred) {
        return p->wait(
            [&] {
                for (auto it = p->texts.rbegin(); it != p->texts.rend(); ++it)
                    if (it->find(R"("t":"dedit")") != std::string::npos) {
                        ed = json::parse(*it);
                        return ed["w"] != 0 && pred(ed);
                    }
                return false;
            },
            30000);
    };
    ASSERT_TRUE(editor([](const json& m) { return m["hs"][0] == 1 && m["hs"][1] == 40; })) << ed.dump();
    const json grid = ed["grid"];
    // The thumb dropped at column 30, then a page to the left, as the page's bar sends them.
    p->send({{"t", "scroll"}, {"w", grid}, {"code", 4}, {"pos", 30}, {"h", true}});
    EXPECT_TRUE(editor([](const json& m) { return m["hs"][0] == 30; })) << ed["hs"].dump();
    // The label strip and the headings follow: v30 is the first column heading.
    bool heading = false;
    for (const json& op : ed["ops"])
        if (op[0] == "t" && op[3] == "v30")
            heading = true;
    EXPECT_TRUE(heading);
    p->send({{"t", "scroll"}, {"w", grid}, {"code", 2}, {"pos", 0}, {"h", true}});
    EXPECT_TRUE(editor([](const json& m) { return m["hs"][0] < 30; })) << ed["hs"].dump();
    EXPECT_TRUE(alive());
}

TEST_F(WebServer, PrintDialogListsFoldersAndPrintsIntoTheChosenFile)
{
    auto p = open_page();
    ASSERT_TRUE(p->wait([&] { return p->menubar.is_object(); }));
    fs::create_directories(dir / "out");
    p->type_line("display \"printed line\"");
    ASSERT_TRUE(p->wait([&] { return p->has_row("printed line"); }));
    // Print Results...: the print dialog on the page, with the folders of the program's directory.
    p->send({{"t", "menu"}, {"w", p->menubar["w"]}, {"a", "choose"}, {"id", 149}});
    json req;
    const auto dialog = [&](const std::function<bool(const json&)>& pred) {
        return p->wait([&] {
            for (auto it = p->texts.rbegin(); it != p->texts.rend(); ++it)
                if (it->find(R"("t":"requests")") != std::string::npos) {
                    const json m = json::parse(*it);
                    if (m["list"].empty())
                        return false;
                    req = m["list"].back();
                    return pred(req);
                }
            return false;
        });
    };
    ASSERT_TRUE(dialog([](const json& r) { return r["kind"] == "print"; })) << req.dump();
    EXPECT_EQ(req["dir"], fs::canonical(dir).string());
    EXPECT_EQ(req["printer"], "Zanto Virtual Printer");
    bool listed = false;
    for (const json& e : req["entries"])
        listed = listed || (e[0] == "out" && e[1] == true);
    EXPECT_TRUE(listed) << req["entries"].dump();
    // A folder name holding a NUL byte is refused: it would open the folder
    // named by the bytes before the NUL.
    p->send({{"t", "filedlg"}, {"w", req["id"]}, {"a", "folder"}, {"text", std::string("out\0x", 5)}});
    ASSERT_TRUE(dialog([](const json& r) { return r["note"] == "A name may not hold a NUL character."; }))
        << req.dump();
    EXPECT_EQ(req["dir"], fs::canonical(dir).string());
    // Into the folder, then OK with a name: the file is printed there and the dialog is gone.
    p->send({{"t", "filedlg"}, {"w", req["id"]}, {"a", "folder"}, {"text", "out"}});
    ASSERT_TRUE(dialog([&](const json& r) { return r["dir"] == (fs::canonical(dir) / "out").string(); }));
    p->send({{"t", "filedlg"}, {"w", req["id"]}, {"a", "ok"}, {"text", "results.ps"}});
    // The print settings dialog follows (drawn by the controls renderer): its OK prints.
    json ok;
    ASSERT_TRUE(p->wait([&] {
        for (auto it = p->texts.rbegin(); it != p->texts.rend(); ++it)
            if (it->find(R"("t":"controls")") != std::string::npos) {
                const json m = json::parse(*it);
                for (const json& c : m["list"])
                    if (c["k"] == "button" && c["id"] == 1)
                        return ok = c, true;
            }
        return false;
    })) << "no dialog with an OK button";
    p->send({{"t", "ctl"}, {"w", ok["h"]}, {"a", "click"}});
    EXPECT_TRUE(p->wait([&] { return fs::exists(dir / "out" / "results.ps"); }, 20000));
    EXPECT_TRUE(p->wait([&] {
        for (auto it = p->texts.rbegin(); it != p->texts.rend(); ++it)
            if (it->find(R"("t":"requests")") != std::string::npos)
                return json::parse(*it)["list"].empty();
        return false;
    }));
    // The page was drawn (as pictures of the text) into a PostScript file.
    EXPECT_TRUE(p->wait([&] { return read_file(dir / "out" / "results.ps").find("%%EOF") != std::string::npos; }));
    EXPECT_EQ(read_file(dir / "out" / "results.ps").rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_TRUE(alive());
}

// A dialog of a dialog file on the page: its controls come from the one
// renderer; the page's input reaches them as a user's; once the dialog is
// closed, input naming its windows is dropped, as is input naming a window
// the page was never shown, and the close box is a dialog's alone.
TEST_F(WebServer, DialogInputAndClosedDialogs)
{
    {
        std::ofstream f(dir / "say.dlg");
        f << "VERSION 8.2\nPOSITION 40 30 300 120\nOK ok1\nCANCEL can1\n"
             "DIALOG main, label(\"Say it\")\nBEGIN\nEDIT e1 10 10 100 .\nEND\n"
             "PROGRAM command\nBEGIN\nput \"display \" main.e1\nEND\n";
    }
    auto p = open_page();
    p->type_line("_dialog show say");
    json dlg, ctls;
    ASSERT_TRUE(p->wait([&] {
        for (const json& w : p->windows["list"])
            if (w.value("dlg", false))
                dlg = w;
        return !dlg.is_null();
    }));
    EXPECT_EQ(dlg["title"], "Say it");
    const auto control = [&](long id) {
        for (const json& c : ctls["list"])
            if (c["id"] == id)
                return c;
        return json();
    };
    ASSERT_TRUE(p->wait([&] {
        ctls = p->controls(dlg["h"]);
        return !control(100).is_null() && !control(97).is_null();
    }));
    // The controls go as changes: typing into the edit sends that control alone.
    const std::size_t before = p->texts.size();
    const json edit = control(100), ok = control(97);
    EXPECT_EQ(edit["k"], "edit");
    EXPECT_EQ(ok["t"], "OK");
    // The close box of a window that is no dialog does nothing.
    p->send({{"t", "syscmd"}, {"w", p->results_frame}, {"code", 0xF060}});
    // 123 typed and OK: the built command runs through the Command line.
    p->send({{"t", "edit"}, {"w", edit["h"]}, {"text", "123"}, {"s0", 3}, {"s1", 3}});
    ASSERT_TRUE(p->wait([&] {
        for (std::size_t i = before; i < p->texts.size(); ++i)
            if (p->texts[i].find(R"("t":"controls")") != std::string::npos) {
                const json m = json::parse(p->texts[i]);
                if (m["w"] == dlg["h"] && m["list"].size() == 1 && m["list"][0]["t"] == "123")
                    return true;
            }
        return false;
    }));
    EXPECT_EQ(p->controls(dlg["h"])["list"].size(), ctls["list"].size());
    p->send({{"t", "ctl"}, {"w", ok["h"]}, {"a", "click"}});
    ASSERT_TRUE(p->wait([&] { return p->has_row(". display 123") && p->has_row("123"); }))
        << ::testing::PrintToString(p->row_texts());
    // The dialog is closed: input naming its edit and button, and a handle
    // never shown, change nothing and run nothing.
    ASSERT_TRUE(p->wait([&] {
        for (const json& w : p->windows["list"])
            if (w.value("dlg", false))
                return false;
        return true;
    }));
    p->send({{"t", "edit"}, {"w", edit["h"]}, {"text", "display 456"}, {"s0", 11}, {"s1", 11}});
    p->send({{"t", "key"}, {"w", edit["h"]}, {"vk", 13}});
    p->send({{"t", "ctl"}, {"w", ok["h"]}, {"a", "click"}});
    p->send({{"t", "char"}, {"w", 987654}, {"ch", 'x'}});
    p->send({{"t", "ctl"}, {"w", 987654}, {"a", "click"}});
    p->type_line("display 789");
    ASSERT_TRUE(p->wait([&] { return p->has_row("789"); })) << ::testing::PrintToString(p->row_texts());
    for (const std::string& r : p->row_texts())
        EXPECT_EQ(r.find("456"), std::string::npos) << r;
    EXPECT_FALSE(p->closed);
    EXPECT_TRUE(alive());
    bool results = false;
    for (const json& w : p->windows["list"])
        results = results || w["h"] == p->results_frame;
    EXPECT_TRUE(results);
}

}  // namespace

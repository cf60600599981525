// The HTTP client against a scripted server on 127.0.0.1: the request bytes,
// the response handling and its faults, URL rules, the host cache, Break,
// the archive retries of the file layer, a full disk, checksum verification
// and the trace's discretion about credentials.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script_server.h"
#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/net/http.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/core/sites.h"
#include "support/scratch_dir.h"

namespace {

// Drives downloads through the real client code and checks what comes out on both sides of the
// connection. A typical test starts a script_server whose lambda supplies the reply, calls
// fio_download, then compares the return code, the stored file, the captured output and the
// requests the server recorded. The Http fixture gives each test a scratch directory and a fake
// resolver that sends host names to the loopback address, and it restores the global state that
// tests change. An out_capture has to exist before the call whose output it is to hold.
bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Messages may be broken over several lines, so newlines become spaces and runs of spaces shrink
// to one before a search. For example, "host\n    not found" becomes "host not found".
std::string flat(const std::string& s)
{
    std::string r;
    for (char c : s) {
        const char d = c == '\n' ? ' ' : c;
        // Looks at the last character already written, so a space that follows a converted newline
        // is dropped too. A single space at the very start is kept.
        if (d == ' ' && !r.empty() && r.back() == ' ')
            continue;
        r += d;
    }
    return r;
}

// Reads in binary mode so the bytes compare unchanged. A file that cannot be opened gives an empty
// string, the same as an empty file, so absence has to be tested with exists.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Carries its own line end; the expected requests add one more CRLF after it for the blank line
// that closes the head.
const char ACCEPT[] = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";

// The fake resolver: every name is 127.0.0.1, except names starting "nohost";
// the names asked for are recorded.
std::vector<std::string> lookups;
int fake_resolve(const char* name, std::uint32_t* addr)
{
    // Recorded before the failure check, so failed lookups count in the tests that compare the
    // number of names.
    lookups.emplace_back(name);
    // A prefix test: rfind with position 0 can match only at the start. On failure the address is
    // left unwritten.
    if (std::string(name).rfind("nohost", 0) == 0)
        return -2;
    *addr = htonl(INADDR_LOOPBACK);
    return 0;
}

// The client keeps its settings, hooks and state in globals, so each test starts from known values
// and hands the old ones back at the end.
class Http : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        // The copies are taken before anything below changes these globals; TearDown depends on
        // that order.
        saved_settings = settings;
        saved_fio = fio_state;
        saved_paths = paths_state;
        saved_hooks = http_hooks;
        paths_state.tmpdir = dir + "/";
        paths_state.instance = 0;
        paths_state.init_done = true;
        http_register();
        // Set after http_register, so nothing the registration does can replace the fake resolver.
        http_hooks.resolve = fake_resolve;
        http_state = http_state_t{};
        lookups.clear();
        // A Break left pending from elsewhere would otherwise reach the first transfer.
        break_rc = 0;
        settings.timeout1 = 5;
        settings.timeout2 = 5;
    }
    void TearDown() override
    {
        settings = saved_settings;
        fio_state = saved_fio;
        paths_state = saved_paths;
        http_hooks = saved_hooks;
        // Cleared rather than restored, since no earlier value is saved. The Break test is the one
        // that installs a hook here.
        con_waitfd_hook = nullptr;
        http_state = http_state_t{};
        // Clears the address of every site, because the archive test points one of them at its own
        // server, which is gone by now.
        for (int i = 0; i < static_cast<int>(site_id::count_); ++i)
            site_setaddress(static_cast<site_id>(i), nullptr);
        break_rc = 0;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "http"};
    std::string dir;
    settings_state saved_settings;
    fio_state_t saved_fio;
    paths_state_t saved_paths;
    http_hooks_t saved_hooks;
};

TEST_F(Http, DirectRequestIsExactAndBodyIsStored)
{
    script_server srv([](const std::string&) { return http_reply("HTTP/1.0 200 OK", "DATA", {"Content-Length: 4"}); });
    const std::string local = path("d.dta");
    EXPECT_EQ(fio_download((srv.base() + "/d.dta").c_str(), local.c_str(), 0), 0);
    EXPECT_EQ(slurp(local), "DATA");
    ASSERT_EQ(srv.requests().size(), 1u);
    // The whole head is compared, so the order of the header lines, their spelling and the line
    // ends are all fixed by this test.
    EXPECT_EQ(srv.requests()[0], "GET /d.dta HTTP/1.0\r\n"
                                 "Connection: Keep-Alive\r\n"
                                 "User-Agent: Zanto/8.2 (Windows)\r\n"
                                 "Host: 127.0.0.1:" +
                                     std::to_string(srv.port()) + "\r\n" + ACCEPT + "\r\n");
    // Even a numeric address goes through the resolver, and just once for the transfer.
    EXPECT_EQ(lookups, std::vector<std::string>{"127.0.0.1"});
    // The status bar is back at the current directory.
    std::string cwd;
    win_getcwd(cwd);
    EXPECT_EQ(out_state.status, cwd);
}

TEST_F(Http, ProxyRequestLooksUpOnlyTheProxy)
{
    script_server srv([](const std::string&) { return http_reply("HTTP/1.0 200 OK", "x", {"Content-Length: 1"}); });
    settings.httpproxy = true;
    http_setproxyhost("proxyhost");
    // The proxy is the scripted server itself. The target's port 8080 appears only in the request
    // and is never connected to.
    http_setproxyport(srv.port());
    settings.httpproxyauth = true;
    http_setproxyuser("user");
    http_setproxypw("pa:ss");
    EXPECT_EQ(fio_download("http://siteonly:8080/x", path("x").c_str(), 0), 0);
    ASSERT_EQ(srv.requests().size(), 1u);
    // The request line carries the full URL, and Host names the target, not the proxy. The
    // password contains a colon of its own; user, separating colon and password make ten bytes,
    // which encode to sixteen characters with two of padding.
    EXPECT_EQ(srv.requests()[0], "GET http://siteonly:8080/x HTTP/1.0\r\n"
                                 "Proxy-Authorization: Basic dXNlcjpwYTpzcw==\r\n"
                                 "Proxy-Connection: Keep-Alive\r\n"
                                 "User-Agent: Zanto/8.2 (Windows)\r\n"
                                 "Host: siteonly:8080\r\n" +
                                     std::string(ACCEPT) + "\r\n");
    EXPECT_EQ(lookups, std::vector<std::string>{"proxyhost"});

    // Without authorization the header is not sent; the URL's port defaults to 80.
    settings.httpproxyauth = false;
    EXPECT_EQ(fio_download("http://siteonly/", path("y").c_str(), 0), 0);
    // Only the start is compared: with the authorization line gone, Proxy-Connection must follow
    // the request line directly.
    const std::string second = "GET http://siteonly:80/ HTTP/1.0\r\nProxy-Connection: Keep-Alive\r\n";
    EXPECT_EQ(srv.requests()[1].substr(0, second.size()), second);
}

TEST_F(Http, Base64OfCredentials)
{
    // RFC 4648 padding cases and bytes above 127 through the request line.
    struct Case {
        const char* user;
        const char* pw;
        const char* b64;
    };
    // The colon is sent even with an empty password, so the encoded inputs are 2, 3, 5 and 3 bytes
    // long, with one, no, one and no padding characters. The last case is the bytes e9 3a ff,
    // which split into the six-bit values 58, 19, 43 and 63; treating the characters as signed
    // would spoil them.
    const Case cases[] = {
        {"a", "", "YTo="},
        {"ab", "", "YWI6"},
        {"abc", "d", "YWJjOmQ="},
        {"\xe9", "\xff", "6Tr/"},
    };
    // One server takes all the cases, so request i belongs to case i.
    script_server srv([](const std::string&) { return http_reply("HTTP/1.0 200 OK", "", {"Content-Length: 0"}); });
    settings.httpproxy = true;
    settings.httpproxyauth = true;
    http_setproxyhost("proxyhost");
    http_setproxyport(srv.port());
    int i = 0;
    for (const auto& c : cases) {
        http_setproxyuser(c.user);
        http_setproxypw(c.pw);
        ASSERT_EQ(fio_download("http://s/x", path("b" + std::to_string(i)).c_str(), 0), 0);
        // The line end in the searched text makes sure that nothing follows the encoded value.
        EXPECT_TRUE(contains(srv.requests()[i], std::string("Proxy-Authorization: Basic ") + c.b64 + "\r\n")) << c.user;
        ++i;
    }
}

TEST_F(Http, ResponsesAndFaults)
{
    struct Case {
        const char* what;
        script_reply reply;
        bool proxy;
        int rc;
        const char* message;  // expected in the flattened output ("" = none)
        const char* stored;   // the local file's content, or nullptr when none may remain
    };
    // The table keeps pointers into this string through c_str, so it has to outlive the table and
    // stay unchanged.
    const std::string big(5000, 'b');
    // Replies without a Content-Length are read until the server closes. The same 404 gives 601
    // directly but 661 through a proxy. A location is reported in lower case. For the line limit,
    // "X: " adds three characters, so 2,042 more make 2,045, which is accepted, and one more
    // character makes the transfer fail with 691.
    const Case cases[] = {
        {"404", http_reply("HTTP/1.0 404 Not Found", "gone"), false, 601, "not found", nullptr},
        {"404 through the proxy", http_reply("HTTP/1.0 404 Not Found", "gone"), true, 661, "host or file", nullptr},
        {"302 with location", http_reply("HTTP/1.0 302 Found", "", {"Location: http://Other/Y"}), false, 601,
         "server says file temporarily redirected to http://other/y", nullptr},
        {"301 without location", http_reply("HTTP/1.0 301 Moved", ""), false, 601,
         "server says file permanently redirected but did not give new location", nullptr},
        {"401", http_reply("HTTP/1.0 401 No", ""), false, 673, "authorization required by server", nullptr},
        {"403", http_reply("HTTP/1.0 403 No", ""), false, 672, "server refused to send file", nullptr},
        {"407 from a proxy", http_reply("HTTP/1.0 407 No", ""), true, 672, "server refused to send file", nullptr},
        {"503", http_reply("HTTP/1.0 503 Busy", ""), false, 675, "server reported server error", nullptr},
        {"code that does not convert", http_reply("HTTP/1.0  200 OK", "x"), false, 674,
         "unexpected response from server", nullptr},
        {"body shorter than its length", http_reply("HTTP/1.0 200 OK", "12345", {"Content-Length: 10"}), false, 612,
         "unexpected end of file", nullptr},
        {"head cut short", script_reply{"HTTP/1.0 200 OK\r\nContent-Le"}, false, 612, "unexpected end of file",
         nullptr},
        {"no length: read to the end", http_reply("HTTP/1.0 200 OK", big), false, 0, "", big.c_str()},
        {"length 0", http_reply("HTTP/1.0 200 OK", "", {"Content-Length: 0"}), false, 0, "", ""},
        // Bytes beyond the announced length are not part of the file, whether
        // they come with the head or in a later piece.
        {"body longer than its length", http_reply("HTTP/1.0 200 OK", "0123456789ABCDE", {"Content-Length: 10"}), false,
         0, "", "0123456789"},
        {"length 0 with bytes behind", http_reply("HTTP/1.0 200 OK", "junk", {"Content-Length: 0"}), false, 0, "", ""},
        {"long body with bytes behind", http_reply("HTTP/1.0 200 OK", big + "EXTRA", {"Content-Length: 5000"}), false,
         0, "", big.c_str()},
        {"bare 404 line is not a status line", script_reply{"HTTP/1.0 404\r\n\r\nbody"}, false, 0, "", "body"},
        {"bare LF line ends", script_reply{"HTTP/1.0 200 OK\ncontent-LENGTH: 3\n\nabc"}, false, 0, "", "abc"},
        {"lone CR line ends", script_reply{"HTTP/1.0 200 OK\rContent-Length: 3\r\rxyz"}, false, 0, "", "xyz"},
        {"length beyond 32 bits, body short", http_reply("HTTP/1.0 200 OK", "ab", {"Content-Length: 5000000000"}),
         false, 612, "unexpected end of file", nullptr},
        {"unconvertible length counts as not given",
         http_reply("HTTP/1.0 200 OK", "abc", {"Content-Length: 99999999999999999999999"}), false, 0, "", "abc"},
        {"head line of 2,045 characters", http_reply("HTTP/1.0 200 OK", "ok", {"X: " + std::string(2042, 'x')}), false,
         0, "", "ok"},
        {"head line of 2,046 characters", http_reply("HTTP/1.0 200 OK", "ok", {"X: " + std::string(2043, 'x')}), false,
         691, "line too long from server", nullptr},
        {"head line of 3,000 characters", http_reply("HTTP/1.0 200 OK", "ok", {"X: " + std::string(2997, 'x')}), false,
         691, "line too long from server", nullptr},
        {"reset mid-body", script_reply{"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + big, 0, true}, false, 691,
         "I/O error", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case keeps the request count below from mixing with earlier cases.
        script_server srv([&](const std::string&) { return c.reply; });
        // Set in both directions each time, since the previous case may have left the proxy on.
        settings.httpproxy = c.proxy;
        http_setproxyhost("proxyhost");
        http_setproxyport(srv.port());
        const std::string url = c.proxy ? "http://far/f.dta" : srv.base() + "/f.dta";
        const std::string local = path("f.dta");
        // Local to the iteration, so each case sees only its own output.
        out_capture cap;
        EXPECT_EQ(fio_download(url.c_str(), local.c_str(), 0), c.rc);
        const std::string text = flat(cap.text());
        // An empty message means that nothing at all may be printed. It needs a branch of its own
        // because a search for an empty string succeeds in any text.
        if (*c.message == '\0') {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_TRUE(contains(text, c.message)) << text;
        }
        // A null pointer means that the failed transfer must leave no partial file, even where
        // body bytes had already arrived.
        if (c.stored == nullptr) {
            EXPECT_FALSE(exists(local));
        } else {
            EXPECT_EQ(slurp(local), c.stored);
        }
        // A failed server is asked once.
        EXPECT_EQ(srv.requests().size(), 1u);
        ::unlink(local.c_str());
    }
}

TEST_F(Http, StallTimesOutAfterTimeout2)
{
    settings.timeout2 = 1;
    // The head is never finished: after the status line the server stays silent for three seconds,
    // well past the one-second limit. The server's destructor cuts the silence short, so the test
    // need not wait it out.
    script_server srv([](const std::string&) { return script_reply{"HTTP/1.0 200 OK\r\n", 3000}; });
    out_capture cap;
    const std::string local = path("s.dta");
    EXPECT_EQ(fio_download((srv.base() + "/s.dta").c_str(), local.c_str(), 0), 2);
    EXPECT_TRUE(contains(flat(cap.text()), "connection timed out -- see help r(2) for troubleshooting")) << cap.text();
    EXPECT_FALSE(exists(local));
}

TEST_F(Http, UrlRules)
{
    // A server on the port the cases use after "127.0.0.1:".
    script_server srv([](const std::string&) { return http_reply("HTTP/1.0 200 OK", "u", {"Content-Length: 1"}); });
    const std::string p = std::to_string(srv.port());
    // An empty request_line marks a URL that must fail without any request reaching the server.
    struct Case {
        std::string url;
        int rc;
        std::string request_line;
    };
    // The scheme is matched without regard to case while the path keeps its case, and a missing
    // path becomes "/". The failures are 671 for the scheme, 669 for a malformed host or port, 670
    // for a port rejected by the range check, 677 for a failed connection and 631 for a failed
    // lookup. Cut to 16 bits, 99999 would become 34463 and 65536 would become 0.
    const Case cases[] = {
        {"HTTP://127.0.0.1:" + p + "/A/b.Do", 0, "GET /A/b.Do HTTP/1.0"},
        {"http://127.0.0.1:" + p, 0, "GET / HTTP/1.0"},
        {"http://127.0.0.1:" + p + "/q?x=1", 0, "GET /q?x=1 HTTP/1.0"},
        {"ftp://127.0.0.1/x", 671, ""},
        {"http:/x", 671, ""},
        {"htt", 671, ""},
        {"abcdefghij://x/", 671, ""},
        {"127.0.0.1/x", 671, ""},
        {"http://127.0.0.1?x", 669, ""},
        {"http://127.0.0.1:80abc/x", 669, ""},
        {"http://127.0.0.1:100000/x", 670, ""},
        {"http://127.0.0.1:99999/x", 677, ""},  // passes the check, never wraps onto another port
        {"http://127.0.0.1:65536/x", 677, ""},
        {"http://127.0.0.1:1/x", 677, ""},  // nobody listens there
        {"http://nohost.example/x", 631, ""},
    };
    std::size_t served = 0;
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string local = path("u" + std::to_string(i++));
        // This test calls http_fetch directly, so the result of the previous case is cleared by
        // hand.
        http_state.result = 0;
        out_capture cap;
        // http_rc turns the client's result into a return code and, with false as its last
        // argument, prints the message.
        EXPECT_EQ(http_rc(http_fetch(c.url.c_str(), local.c_str(), 0), c.url.c_str(), false), c.rc) << cap.text();
        if (!c.request_line.empty()) {
            // Fatal on purpose, because the next lines index the request that this count promises.
            ASSERT_EQ(srv.requests().size(), served + 1);
            // The two extra characters are the CRLF, so the version must be the end of the line.
            EXPECT_EQ(srv.requests()[served].substr(0, c.request_line.size() + 2), c.request_line + "\r\n");
            EXPECT_TRUE(contains(srv.requests()[served], "Host: 127.0.0.1:" + p + "\r\n"));
            EXPECT_EQ(slurp(local), "u");
            ++served;
        } else {
            EXPECT_FALSE(exists(local));
        }
    }
    // Catches a rejected URL that was sent to the server all the same.
    EXPECT_EQ(srv.requests().size(), served);
}

TEST_F(Http, HostCacheServesTwentyTwoTransfers)
{
    script_server srv([](const std::string&) { return http_reply("HTTP/1.0 200 OK", "c", {"Content-Length: 1"}); });
    const std::string url = "http://cachedhost:" + std::to_string(srv.port()) + "/c";
    // The first lookup serves 22 transfers, and the 23rd has to ask again, which makes two
    // lookups. FIO_REPLACE is given because every round writes the same file.
    for (int i = 0; i < 23; ++i)
        ASSERT_EQ(fio_download(url.c_str(), path("c").c_str(), FIO_REPLACE | FIO_QUIET), 0) << i;
    EXPECT_EQ(lookups.size(), 2u);
    // A failed lookup clears the cache: the next transfer looks up again.
    out_capture cap;
    EXPECT_EQ(fio_download("http://nohost/x", path("n").c_str(), 0), 631);
    EXPECT_EQ(fio_download(url.c_str(), path("c").c_str(), FIO_REPLACE | FIO_QUIET), 0);
    // The failed name is the third lookup and the repeated host the fourth. Had the cache survived
    // the failure, the count would have stopped at three.
    EXPECT_EQ(lookups.size(), 4u);
}

TEST_F(Http, EmptyOrUnknownProxyHost)
{
    settings.httpproxy = true;
    http_setproxyhost("");
    out_capture cap;
    EXPECT_EQ(fio_download("http://127.0.0.1/x", path("x").c_str(), 0), 660);
    // An empty proxy name fails before the resolver is asked.
    EXPECT_TRUE(lookups.empty());
    EXPECT_TRUE(contains(cap.text(), "proxy host not found"));
    http_setproxyhost("nohost-proxy");
    // A proxy name that does not resolve gives 660, where an unknown target host gives 631.
    EXPECT_EQ(fio_download("http://127.0.0.1/x", path("x").c_str(), 0), 660);
    EXPECT_EQ(lookups.size(), 1u);
}

// A pump that presses Break the first time the client waits for data.
int break_on_read_wait(int fd, int events, int ms)
{
    // Only waits for reading are intercepted. Other waits go to the real function, so connecting
    // and sending still work and the Break falls in the receiving phase.
    if (events & PLAT_WAIT_READ) {
        break_rc = 1;
        return 0;
    }
    return plat_waitfd(fd, events, ms);
}

TEST_F(Http, BreakWhileReceivingRemovesTheFile)
{
    // Sends 3,000 of the promised 10,000 bytes and then stalls, so the transfer cannot complete
    // before the Break is noticed.
    script_server srv([](const std::string&) {
        return script_reply{"HTTP/1.0 200 OK\r\nContent-Length: 10000\r\n\r\n" + std::string(3000, 'z'), 2000};
    });
    con_waitfd_hook = break_on_read_wait;
    const std::string local = path("b.dta");
    out_capture cap;
    EXPECT_EQ(fio_download((srv.base() + "/b.dta").c_str(), local.c_str(), 0), 1);
    // Break ends the transfer without a message; only the return code 1 tells of it.
    EXPECT_EQ(cap.text(), "");
    EXPECT_FALSE(exists(local));
}

TEST_F(Http, ReceiveErrorsRetriedOnlyForTheArchive)
{
    // Promises 100,000 bytes, sends 100 and resets the connection, so every attempt ends in a
    // receive error.
    script_server srv([](const std::string&) {
        return script_reply{"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100, 'r'), 0, true};
    });
    // The archive is a path on the same server, so both downloads below meet the same fault and
    // differ only in whether their URL lies under this address.
    site_setaddress(site_id::archive, (srv.base() + "/archive/").c_str());
    out_capture cap;
    EXPECT_EQ(fio_download((srv.base() + "/other/f.ado").c_str(), path("o").c_str(), 0), 691);
    EXPECT_EQ(srv.requests().size(), 1u);
    EXPECT_EQ(fio_download((srv.base() + "/archive/f.ado").c_str(), path("a").c_str(), 0), 691);
    // One request came from the first download, so the archive download made ten attempts before
    // giving up.
    EXPECT_EQ(srv.requests().size(), 11u);
    EXPECT_FALSE(exists(path("a")));
}

TEST_F(Http, FullDiskGives699AndNoPartialFile)
{
    script_server srv([](const std::string&) {
        return http_reply("HTTP/1.0 200 OK", std::string(200000, 'f'), {"Content-Length: 200000"});
    });
    // A file-size limit stands in for a full disk: writes past it fail.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // The default action of this signal ends the process. When it is ignored, a write beyond the
    // limit fails with an error that the client can handle.
    auto oldsig = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // Only the soft limit is lowered. The hard limit stays, which allows the old value to be put
    // back. The body of 200,000 bytes crosses 50,000 partway through.
    lim.rlim_cur = 50000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    const std::string local = path("full.dta");
    out_capture cap;
    // The code is kept and the limit lifted before any check, because the limit applies to the
    // whole process, including files that the test run itself may write.
    const int rc = fio_download((srv.base() + "/full.dta").c_str(), local.c_str(), 0);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldsig);
    EXPECT_EQ(rc, 699);
    EXPECT_TRUE(contains(cap.text(), "insufficient disk space")) << cap.text();
    EXPECT_FALSE(exists(local));
}

// The checksum code's verification, faked: the sum file beside the URL
// holds the size of the file; a missing sum file passes.
int fake_verify(const char* local, const char* url)
{
    std::string sumurl(url);
    // Replaces the extension, as in "/d.dta" to "/d.sum". The last dot must belong to the file
    // name, since a host name or address contains dots too.
    sumurl = sumurl.substr(0, sumurl.rfind('.')) + ".sum";
    char sumlocal[PATH_BUFSIZE];
    tmp_filename(sumlocal, sizeof sumlocal, 'S', 0);
    ::unlink(sumlocal);
    // Fetched quietly, so a missing sum file prints nothing. Every failure to fetch it counts as a
    // pass, not just a 404.
    if (fio_fetch(sumurl.c_str(), sumlocal, FIO_QUIET) != 0)
        return 0;
    const std::string want = slurp(sumlocal);
    ::unlink(sumlocal);
    struct stat st;
    ::stat(local, &st);
    // The comparison is between texts, so the sum file must hold the bare decimal size with no
    // line end. "DATA" has four bytes: "4" matches and "999" gives 639.
    return std::to_string(st.st_size) == want ? 0 : err_msg(639);
}

TEST_F(Http, ChecksumVerificationThroughTheHook)
{
    // The named sum files are tested before the general ".sum" branch, which would otherwise
    // answer for them with a 404. The space in each searched text marks the end of the path in the
    // request line.
    script_server srv([](const std::string& req) {
        if (contains(req, "GET /good.sum "))
            return http_reply("HTTP/1.0 200 OK", "4");
        if (contains(req, "GET /d.sum "))
            return http_reply("HTTP/1.0 200 OK", "999");
        if (contains(req, ".sum "))
            return http_reply("HTTP/1.0 404 Not Found", "");
        return http_reply("HTTP/1.0 200 OK", "DATA");
    });
    // Both the hook and the checksum setting are needed here; the last step below switches off
    // only the setting.
    fio_state.verify = fake_verify;
    settings.checksum = true;
    struct Case {
        const char* name;
        int rc;
        bool kept;
    };
    const Case cases[] = {{"/d.dta", 639, false}, {"/good.dta", 0, true}, {"/nosum.dta", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = path("copy.dta");
        ::unlink(local.c_str());
        out_capture cap;
        EXPECT_EQ(fio_download((srv.base() + c.name).c_str(), local.c_str(), 0), c.rc);
        // A copy that fails verification is removed, although its transfer succeeded.
        EXPECT_EQ(exists(local), c.kept);
        if (c.rc) {
            EXPECT_TRUE(contains(cap.text(), "checksums do not match")) << cap.text();
        }
        // The same through an opened URL (`use`): no copy left either.
        const int fd = fio_open((srv.base() + c.name).c_str(), 0);
        // A failed open returns the negated return code, so it is turned around to compare with
        // the same expected value.
        EXPECT_EQ(fd < 0 ? -fd : 0, c.rc);
        if (fd >= 0)
            fio_close(fd);
        // After the close, or after a failed open, no download slot may still be taken.
        for (int s : fio_state.dlslot)
            EXPECT_EQ(s, -1);
    }
    // With checksums off nothing is verified.
    settings.checksum = false;
    // The file that failed with 639 above is now accepted.
    EXPECT_EQ(fio_download((srv.base() + "/d.dta").c_str(), path("off.dta").c_str(), 0), 0);
}

TEST_F(Http, TraceAndStatusNeverShowCredentials)
{
    std::vector<std::string> statuses;
    // The hook lambdas capture nothing, so they reach the local vector through this static
    // pointer, which needs no capture.
    static std::vector<std::string>* sink = nullptr;
    sink = &statuses;
    // The marks record which hook was called: "=" for text that is set, "+" for text that is
    // added, and "reset" for the return to the normal status.
    http_hooks.statusline = [](const char* t) { sink->push_back(std::string("=") + t); };
    http_hooks.status = [](const char* t) { sink->push_back(std::string("=") + t); };
    http_hooks.statusadd = [](const char* t) { sink->push_back(std::string("+") + t); };
    http_hooks.statusreset = [] { sink->push_back("reset"); };
    script_server srv([](const std::string&) {
        return http_reply("HTTP/1.0 200 OK", std::string(100000, 'p'), {"Content-Length: 100000"});
    });
    settings.httpproxy = true;
    settings.httpproxyauth = true;
    http_setproxyhost("proxyhost");
    http_setproxyport(srv.port());
    http_setproxyuser("user");
    http_setproxypw("pa:ss");
    settings.debug = true;
    out_capture cap;
    EXPECT_EQ(fio_download("http://siteonly:8080/x", path("x").c_str(), 0), 0);
    const std::string trace = cap.text();
    EXPECT_FALSE(contains(trace, "pa:ss"));
    // The encoded form is looked for as well, since anyone could turn it back into the password.
    EXPECT_FALSE(contains(trace, "dXNlcjpwYTpzcw=="));
    // The trace writes line ends as visible escapes, so the searched text contains backslashes,
    // and the credentials appear as asterisks.
    EXPECT_TRUE(contains(trace, "\"Proxy-Authorization: Basic ********\\r\\n\"")) << trace;
    EXPECT_TRUE(contains(trace, "send proxyauth:")) << trace;
    EXPECT_TRUE(contains(trace, "sends complete:")) << trace;
    EXPECT_TRUE(contains(trace, "closesocket(")) << trace;
    // Joined with bars, so one comparison covers both the texts and their order. The four opening
    // steps take 20 + 31 + 20 + 20 = 91 characters, which is the length cut out below.
    std::string all;
    for (const auto& s : statuses)
        all += s + "|";
    EXPECT_FALSE(contains(all, "pa:ss"));
    // The steps, then progress in tenths ending at 100, then done.
    EXPECT_EQ(all.substr(0, 91), "=looking up host...|=opening connection (local)...|=contacting host...|"
                                 "=requesting link...|");
    EXPECT_TRUE(contains(all, "=receiving...|=Percent complete: 0|")) << all;
    EXPECT_TRUE(contains(all, "+100|+...done|reset|reset|")) << all;
    int last = 0;
    for (const auto& s : statuses) {
        // Picks out the added texts that begin with a digit, which leaves out "+...done". Each
        // number must be greater than the one before it, starting above 0.
        if (s.size() > 1 && s[0] == '+' && s[1] >= '0' && s[1] <= '9') {
            EXPECT_GT(std::atoi(s.c_str() + 1), last);
            last = std::atoi(s.c_str() + 1);
        }
    }
}

TEST_F(Http, ResultCodesAndTheirMessages)
{
    struct Case {
        int result;
        int rc;
        const char* message;
    };
    // A negative result is a return code already and only loses its sign, without a message.
    // Result 17 is reported by its number under 679.
    const Case cases[] = {
        {0, 0, ""},
        {-603, 603, ""},
        {1, 1, ""},
        {2, 631, "host not found"},
        {3, 678, "could not open local network socket"},
        {4, 677, "remote connection failed -- see help r(677) for troubleshooting"},
        {5, 676, "server refused request to send"},
        {9, 699, "insufficient disk space"},
        {14, 668, "could not find a valid winsock.dll"},
        {15, 667, "wrong version winsock.dll"},
        {16, 665, "could not set socket nonblocking"},
        {18, 663, "remote connection to proxy failed -- see help r(663) for troubleshooting"},
        {19, 662, "proxy server refused request to send"},
        {17, 679, "web error 17"},
    };
    for (const auto& c : cases) {
        out_capture cap;
        EXPECT_EQ(http_rc(c.result, "http://h/x", false), c.rc) << c.result;
        // An empty expected message always counts as found here, so the branch below separately
        // requires that nothing was printed.
        EXPECT_EQ(flat(cap.text()).find(c.message) != std::string::npos, true) << c.result << ": " << cap.text();
        if (*c.message == '\0') {
            EXPECT_EQ(cap.text(), "");
        }
        // Opened while the first capture is still active. With true as the last argument the code
        // must stay the same and the text must vanish.
        out_capture quiet;
        EXPECT_EQ(http_rc(c.result, "http://h/x", true), c.rc);
        EXPECT_EQ(quiet.text(), "");
    }
}

}  // namespace

// A scripted web server on 127.0.0.1 for the HTTP client's tests: a thread
// accepts connections one after another, reads each request head, records it
// raw, and answers with what the test's script returns for it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the server does with one request.
struct script_reply {
    script_reply(std::string b = {}, int stall = 0, bool rst = false, std::string after = {})
        : bytes(std::move(b)), stall_ms(stall), reset(rst), more(std::move(after))
    {}
    std::string bytes;   // sent first
    int stall_ms = 0;    // then silence for this long
    bool reset = false;  // then close with a reset instead of an orderly close
    std::string more;    // sent after the stall
};

class script_server {
public:
    using script = std::function<script_reply(const std::string& request)>;

    explicit script_server(script s) : script_(std::move(s))
    {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_fd_, 64);
        socklen_t len = sizeof a;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~script_server()
    {
        stop_ = true;
        thread_.join();
        ::close(listen_fd_);
    }
    script_server(const script_server&) = delete;
    script_server& operator=(const script_server&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> g(mu_);
        return requests_;
    }

private:
    void run()
    {
        while (!stop_) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(listen_fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            serve(c);
        }
    }
    // Waits up to ms for the client, stopping early when the test ends.
    bool wait_readable(int fd, int ms)
    {
        for (int waited = 0; waited < ms && !stop_; waited += 20) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }
    void serve(int c)
    {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && wait_readable(c, 5000)) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            head.append(buf, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard<std::mutex> g(mu_);
            requests_.push_back(head);
        }
        const script_reply r = script_(head);
        send_all(c, r.bytes);
        for (int waited = 0; waited < r.stall_ms && !stop_; waited += 10)
            ::usleep(10000);
        send_all(c, r.more);
        if (r.reset) {
            ::usleep(50000);
            linger l{1, 0};
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(c);
    }
    static void send_all(int c, const std::string& s)
    {
        std::size_t off = 0;
        while (off < s.size()) {
            const ssize_t n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            off += static_cast<std::size_t>(n);
        }
    }

    script script_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::vector<std::string> requests_;
};

// A reply with a status line, the given header lines and a body.
inline script_reply http_reply(const std::string& status, const std::string& body,
                               const std::vector<std::string>& headers = {})
{
    std::string s = status + "\r\n";
    for (const auto& h : headers)
        s += h + "\r\n";
    return script_reply{s + "\r\n" + body};
}

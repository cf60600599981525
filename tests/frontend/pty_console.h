// The real zanto executable at a pseudo-terminal, typed at like a user, and
// a small model of the terminal's screen that reads what it writes.
//
// Every step waits for what the screen must show (with a generous time
// limit), never for a time: so the tests do not depend on the machine's
// speed.
//
//   pty_console z;                      // zanto -q in a fresh directory
//   z.type("display 1+3\r");
//   ASSERT_TRUE(z.wait_row("4"));
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace ptytest {

// The screen: rows of text, a cursor, and the few controls the console
// writes (CR, LF, BS, cursor right and left, erase in line; styles are
// ignored).  Rows grow without limit, so nothing scrolls away.
class screen {
public:
    explicit screen(int width) : width_(width), rows_(1) {}

    void feed(const std::string& bytes)
    {
        for (char ch : bytes)
            put(static_cast<unsigned char>(ch));
    }
    // The row the cursor is on, without trailing blanks.
    std::string cursor_row() const { return trimmed(row_); }
    int cursor_col() const { return col_; }
    std::string row(int r) const { return r >= 0 && r < static_cast<int>(rows_.size()) ? trimmed(r) : ""; }
    int row_count() const { return static_cast<int>(rows_.size()); }
    int cursor_index() const { return row_; }
    std::string dump() const
    {
        std::string s;
        for (std::size_t r = 0; r < rows_.size(); ++r)
            s += "|" + trimmed(static_cast<int>(r)) + "\n";
        return s;
    }

private:
    // A cell holds one character (its UTF-8 bytes).
    using line = std::vector<std::string>;

    std::string trimmed(int r) const
    {
        std::string s;
        for (const auto& c : rows_[static_cast<std::size_t>(r)])
            s += c.empty() ? " " : c;
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    line& cur()
    {
        while (static_cast<int>(rows_.size()) <= row_)
            rows_.emplace_back();
        return rows_[static_cast<std::size_t>(row_)];
    }
    void set_cell(const std::string& ch)
    {
        if (col_ >= width_) {  // a full row wraps
            col_ = 0;
            ++row_;
        }
        line& l = cur();
        if (static_cast<int>(l.size()) <= col_)
            l.resize(static_cast<std::size_t>(col_) + 1);
        l[static_cast<std::size_t>(col_)] = ch;
        ++col_;
    }
    void put(unsigned char b)
    {
        if (state_ == 1) {  // after ESC
            if (b == '[') {
                state_ = 2;
                params_.clear();
            } else {
                state_ = 0;  // ESC 7, ESC 8 and the like: not used
            }
            return;
        }
        if (state_ == 2) {
            if ((b >= '0' && b <= '9') || b == ';' || b == '?') {
                params_ += static_cast<char>(b);
                return;
            }
            state_ = 0;
            csi(static_cast<char>(b));
            return;
        }
        if (!utf8_.empty()) {
            if ((b & 0xC0) == 0x80) {
                utf8_ += static_cast<char>(b);
                if (utf8_.size() == utf8_need_) {
                    set_cell(utf8_);
                    utf8_.clear();
                }
                return;
            }
            set_cell("?");
            utf8_.clear();
        }
        switch (b) {
        case 27: state_ = 1; return;
        case '\r': col_ = 0; return;
        case '\n':
            ++row_;
            cur();
            return;
        case '\b':
            if (col_ > 0)
                --col_;
            return;
        case '\a': return;
        default: break;
        }
        if (b < 32)
            return;
        if (b >= 0xC0) {
            utf8_ = std::string(1, static_cast<char>(b));
            utf8_need_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return;
        }
        set_cell(std::string(1, static_cast<char>(b)));
    }
    void csi(char final)
    {
        const int n = params_.empty() ? 0 : std::atoi(params_.c_str());
        line& l = cur();
        switch (final) {
        case 'C':
            col_ += n ? n : 1;
            if (col_ > width_)
                col_ = width_;
            break;
        case 'D':
            col_ -= n ? n : 1;
            if (col_ < 0)
                col_ = 0;
            break;
        case 'K':
            if (n == 2)
                l.clear();
            else if (static_cast<int>(l.size()) > col_)
                l.resize(static_cast<std::size_t>(col_));
            break;
        default: break;  // styles (m) and the rest
        }
    }

    int width_;
    std::vector<line> rows_;
    int row_ = 0, col_ = 0;
    int state_ = 0;
    std::string params_;
    std::string utf8_;
    std::size_t utf8_need_ = 0;
};

// zanto at a pseudo-terminal of 100 columns.
class pty_console {
public:
    static constexpr int WIDTH = 100;

    // With output_to_file, standard output goes to a file (output()) and
    // only standard input and error are the terminal.
    explicit pty_console(std::vector<std::string> args = {"-q"}, bool output_to_file = false)
    {
        static int counter = 0;
        const char* base = std::getenv("ZANTOTMP");
        root_ = std::string(base && *base ? base : "/tmp") + "/zpty_" + std::to_string(::getpid()) + "_" +
                std::to_string(++counter);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ + "/work");
        std::filesystem::create_directories(root_ + "/tmp");
        winsize ws{};
        ws.ws_row = 40;
        ws.ws_col = WIDTH;
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
            return;
        tcgetattr(slave_, &before_);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 2);
            if (output_to_file) {
                const int fd = ::open((root_ + "/output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0)
                    _exit(126);
                dup2(fd, 1);
                ::close(fd);
            } else {
                dup2(slave_, 1);
            }
            ::close(master_);
            ::close(slave_);
            if (chdir((root_ + "/work").c_str()) != 0)
                _exit(126);
            setenv("ZANTO_CONFIG_DIR", (root_ + "/cfg").c_str(), 1);
            setenv("ZANTOTMP", (root_ + "/tmp").c_str(), 1);
            setenv("HOME", (root_ + "/work").c_str(), 1);
            setenv("TERM", "xterm", 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>("zanto"));
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(ZANTO_BINARY, argv.data());
            _exit(127);
        }
    }
    ~pty_console()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            int st = 0;
            waitpid(pid_, &st, 0);
        }
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    pty_console(const pty_console&) = delete;
    pty_console& operator=(const pty_console&) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }
    int pid() const { return pid_; }
    std::string work_dir() const { return root_ + "/work"; }

    // Sends bytes as typed keys.
    void type(const std::string& keys)
    {
        std::size_t done = 0;
        while (done < keys.size()) {
            const ssize_t w = ::write(master_, keys.data() + done, keys.size() - done);
            if (w <= 0)
                return;
            done += static_cast<std::size_t>(w);
        }
    }

    // Waits until pred holds for the screen; false after the time limit.
    bool wait_for(const std::function<bool(const screen&)>& pred, int seconds = 60)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (pred(scr_))
                return true;
            const auto now = std::chrono::steady_clock::now();
            if (now >= limit)
                return false;
            const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit - now).count());
            read_some(ms);
        }
    }
    // The row under the cursor is exactly text (trailing blanks aside).
    bool wait_row(std::string text, int seconds = 60)
    {
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return wait_for([&](const screen& s) { return s.cursor_row() == text; }, seconds);
    }
    // Some row at or after the cursor row at the time of the call reads text.
    bool wait_line(const std::string& text, int seconds = 60)
    {
        const int from = mark_;
        return wait_for(
            [&](const screen& s) {
                for (int r = from; r < s.row_count(); ++r)
                    if (s.row(r) == text)
                        return true;
                return false;
            },
            seconds);
    }
    // Later wait_line calls look from the current cursor row on.
    void mark() { mark_ = scr_.cursor_index(); }
    // Types the keys and waits for the prompt row to read ". " + text.
    bool edit(const std::string& keys, const std::string& text)
    {
        type(keys);
        return wait_row(". " + text);
    }
    // The same, and the cursor at column col.
    bool edit(const std::string& keys, std::string text, int col)
    {
        type(keys);
        text = ". " + text;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return wait_for([&](const screen& s) { return s.cursor_row() == text && s.cursor_col() == col; });
    }
    // Types a command and Enter, then waits for the next empty prompt.
    bool run(const std::string& command)
    {
        mark();
        type(command + "\r");
        return wait_line(". " + command) && wait_row(".");
    }
    const screen& scr() const { return scr_; }
    std::string dump() const { return scr_.dump(); }

    // Waits for the program to end: its exit status, 128 + n for signal n,
    // -1 when it did not end in time.
    int wait_exit(int seconds = 60)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < limit) {
            int st = 0;
            const pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                ended_ = true;
                while (read_some(0)) {}
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            read_some(50);
        }
        return -1;
    }
    // The terminal's modes are those it had before the program started.
    bool modes_as_before() const
    {
        termios now{};
        if (tcgetattr(slave_, &now) != 0)
            return false;
        return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_lflag == before_.c_lflag &&
               now.c_cc[VMIN] == before_.c_cc[VMIN] && now.c_cc[VTIME] == before_.c_cc[VTIME];
    }
    bool modes_echo_off() const
    {
        termios now{};
        return tcgetattr(slave_, &now) == 0 && !(now.c_lflag & ECHO);
    }
    // What standard output received when it is a file.
    std::string output() const
    {
        std::ifstream in(root_ + "/output.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Waits until that output holds text.
    bool wait_output(const std::string& text, int seconds = 60)
    {
        return wait_for([&](const screen&) { return output().find(text) != std::string::npos; }, seconds);
    }
    // A file of the working directory, its line ends as "\n".
    std::string file(const std::string& name) const
    {
        std::ifstream in(root_ + "/work/" + name);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string s = ss.str();
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
                out += s[i];
        return out;
    }

private:
    // Reads what is there (waiting up to ms, at most 50 ms at a time, so
    // that a file can be looked at again); false when nothing came.
    bool read_some(int ms)
    {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms < 50 ? ms : 50) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            return false;
        scr_.feed(std::string(buf, static_cast<std::size_t>(n)));
        return true;
    }

    std::string root_;
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    termios before_{};
    screen scr_{WIDTH};
    int mark_ = 0;
};

// Keys as a terminal sends them.
namespace keys {
inline const std::string left = "\x1b[D", right = "\x1b[C", up = "\x1b[A", down = "\x1b[B";
inline const std::string home = "\x1b[H", end = "\x1b[F", del = "\x1b[3~", pgup = "\x1b[5~", pgdn = "\x1b[6~";
inline const std::string f3 = "\x1bOR", f5 = "\x1b[15~", esc = "\x1b", tab = "\t", bs = "\x7f";
inline const std::string ctrl_a = "\x01", ctrl_c = "\x03", ctrl_d = "\x04", ctrl_e = "\x05", ctrl_k = "\x0b",
                         ctrl_r = "\x12", ctrl_u = "\x15";
}  // namespace keys

}  // namespace ptytest

// The terminal of the console: the key-at-a-time mode of the line editor,
// the modes put back on every way out of the program and around programs
// run on the terminal, and the terminal's width.
//
// The modes found when the terminal is switched are kept.  They are put
// back when the front end asks, when the program exits, when a signal
// that ends the program arrives, while a program started from the shell
// escape runs, and while the program is stopped (Ctrl-Z), so that the shell
// never gets a terminal without echo.
#include "zanto/platform/platform.h"

#include <csignal>
#include <cstdlib>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

termios kept{};     // the modes before the first switch
termios keymode{};  // the key mode
volatile std::sig_atomic_t have_kept = 0;
volatile std::sig_atomic_t switched = 0;  // the terminal is in key mode now

// Signals that end the program at once: their handlers put the modes back,
// then the signal takes its earlier course.  (Terminate and hang-up end it
// through its exit steps, or through the emergency exit, which put the modes
// back too; an abort's handler does so as well.)
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGQUIT};
struct sigaction earlier[std::size(fatal_signals)];
struct sigaction earlier_tstp;

void put_back()
{
    if (switched && have_kept)
        tcsetattr(0, TCSANOW, &kept);  // async-signal-safe
    switched = 0;
}

void restore_handlers()
{
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        sigaction(fatal_signals[i], &earlier[i], nullptr);
    sigaction(SIGTSTP, &earlier_tstp, nullptr);
}

void on_fatal(int sig)
{
    put_back();
    // The earlier handler (or the default action) takes the signal again.
    restore_handlers();
    raise(sig);
}

// Ctrl-Z: the shell gets the terminal as it was; key mode comes back when
// the program continues.
void on_stop(int)
{
    const bool was = switched;
    put_back();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine {};
    sigaction(SIGTSTP, &dfl, &mine);
    raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &mine, nullptr);
    if (was) {
        tcsetattr(0, TCSANOW, &keymode);
        switched = 1;
    }
}

void at_exit() { put_back(); }

void install_handlers()
{
    struct sigaction sa {};
    sa.sa_handler = on_fatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_NODEFER;
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        sigaction(fatal_signals[i], &sa, &earlier[i]);
    struct sigaction st {};
    st.sa_handler = on_stop;
    sigemptyset(&st.sa_mask);
    st.sa_flags = SA_NODEFER | SA_RESTART;
    sigaction(SIGTSTP, &st, &earlier_tstp);
}

}  // namespace

bool plat_term_keymode()
{
    if (switched)
        return true;
    if (!::isatty(0))
        return false;
    termios now{};
    if (tcgetattr(0, &now) != 0)
        return false;
    // The modes now are the user's: key mode is off.
    kept = now;
    if (!have_kept) {
        have_kept = 1;
        std::atexit(at_exit);
    }
    keymode = now;
    // No line editing, no echo, no flow control (Ctrl-S and Ctrl-Q are
    // keys), Enter as a carriage return; the interrupt key still raises its
    // signal (a Break), and output processing stays, so that "\n" still
    // starts a new line.
    keymode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    keymode.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
    keymode.c_cc[VMIN] = 1;
    keymode.c_cc[VTIME] = 0;
    install_handlers();
    switched = 1;
    if (tcsetattr(0, TCSANOW, &keymode) != 0) {
        switched = 0;
        restore_handlers();
        return false;
    }
    return true;
}

bool plat_term_inkeymode() { return switched != 0; }

void plat_term_restore()
{
    if (!switched)
        return;
    put_back();
    restore_handlers();
}

void plat_term_restore_now() { put_back(); }

int plat_term_columns()
{
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) != 0)
        return 0;
    return ws.ws_col;
}

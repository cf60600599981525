// The terminal: one key read in raw mode (no echo, no line editing), for the
// --more-- prompt of the console Results window.
#include <termios.h>
#include <unistd.h>

#include "zanto/platform.h"

int plat_readkey()
{
    termios saved{};
    if (tcgetattr(0, &saved) != 0) return ' ';
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
    unsigned char c = ' ';
    const ssize_t r = ::read(0, &c, 1);
    tcsetattr(0, TCSANOW, &saved);
    return r == 1 ? c : ' ';
}

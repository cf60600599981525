// The zanto executable.  Start-up, the main loop and batch mode belong to the
// interpreter; until it lands the program only identifies itself.
#include <cstdio>

int main(int argc, char** argv) {
    std::fputs("\n  Zanto 8.2   Statistics/Data Analysis\n\n", stdout);
    return 0;
}

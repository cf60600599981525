// The one built-in command table: binds the command words of
// command_table.def to the handlers of the command libraries and hands the
// table to the dispatcher at start-up.
#include <iterator>

#include "app_private.h"
#include "zanto/interp.h"

// Marks a row whose subsystem has not landed; never called.
int unbuilt(int);

// The handlers named by the table.
#define ZCMD(word, minabbrev, vfrom, vbelow, handler, arg, byable) int handler(int);
#include "command_table.def"
#undef ZCMD

int unbuilt(int) { return 199; }

namespace {

const cmd_def command_table[] = {
#define ZCMD(word, minabbrev, vfrom, vbelow, handler, arg, byable) \
    {#word, minabbrev, vfrom, vbelow, &handler == &unbuilt ? nullptr : &handler, arg, byable != 0},
#include "command_table.def"
#undef ZCMD
};

}  // namespace

void app_setcommands() { prog_setcommands(command_table); }

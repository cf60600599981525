// The one built-in command table: binds the command words of
// command_table.def to the handlers of the command libraries and hands the
// table to the dispatcher at start-up.
#include <iterator>

#include "app_private.h"
#include "zanto/interp/interp.h"

// Marks a row whose subsystem has not landed; never called.
int unbuilt(int);

// The handlers named by the table.
#define ZCMD(word, minabbrev, vfrom, vbelow, handler, arg, flags) int handler(int);
#include "command_table.def"
#undef ZCMD

int unbuilt(int) { return 199; }

namespace {

const cmd_def command_table[] = {
#define BY CMD_BYABLE
#define FLOW CMD_FLOW
#define UNABALL CMD_UNABALL
#define ZCMD(word, minabbrev, vfrom, vbelow, handler, arg, flags) \
    {#word, minabbrev, vfrom, vbelow, &handler == &unbuilt ? nullptr : &handler, arg, flags},
#include "command_table.def"
#undef ZCMD
#undef BY
#undef FLOW
#undef UNABALL
};

}  // namespace

void app_setcommands() { prog_setcommands(command_table); }

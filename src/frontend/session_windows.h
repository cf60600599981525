// Whether the session windows' routines were installed (zanto_install_frontend):
// until then, as in a unit test of the bare front end, a line the front end
// submits goes straight into the keyboard queue.
#pragma once

bool win_sessionwindowsinstalled();

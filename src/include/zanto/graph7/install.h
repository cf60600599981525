// The install routine of this library: it fills the entries of the hook
// records of lower layers that this library serves; the program calls it
// once at start-up (src/app/hooks.cpp), a unit test when it links the library.
#pragma once

void zanto_install_graph7();  // prog_hooks: the gph page a failing level leaves open

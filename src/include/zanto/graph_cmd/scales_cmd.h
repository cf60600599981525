// The axis-scale commands of the graph command library that a library above
// it runs itself: `gdi tsnatscale` hands the rest of its line to
// `_tsnatscale`.
#pragma once

int cmd__tsnatscale(int);

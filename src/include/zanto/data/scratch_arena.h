// What the dataset store keeps for the command language's macros: the
// macro and command-line lengths that follow maxvar, and the scratch string
// arena sized by them.  The macro store and the expansion of a command line
// are the command language's: zanto/lang/macros.h.
#pragma once
#include <cstddef>

// The macro length (macrolen = 33 x maxvar + 200: a macro text holds one less)
// and the command-line length (conslen = 33 x maxvar + 216) of the variable
// tables, or of the maxvar setting before the tables are sized.
std::size_t mac_macrolen();
std::size_t mac_conslen();

// ---- Scratch string arena ("achar") -----------------------------------------
// Buffers are taken in order and given back in reverse order.

// The arena's process-wide words: base of the block, first free byte, one past the end.
struct mac_scratch_t {
    char* base = nullptr;
    char* top = nullptr;
    char* end = nullptr;
};
extern mac_scratch_t mac_scratch;

// Allocates the arena for the current macrolen/conslen; stores the size when
// asked.  0, or 1 when the block cannot be had.
int mac_scratch_init(std::size_t* size_out = nullptr);
// Frees the arena.
void mac_scratch_free();
// n bytes from the top, or nullptr after printing "unexpectedly out of memory".
char* mac_scratch_alloc(std::size_t n);
// mac_scratch_alloc(macrolen).
char* mac_scratch_line();
// Gives back p and every buffer taken after it; nullptr does nothing.
void mac_scratch_release(char* p);
// Bytes still free in the arena (for checks and diagnostics).
std::size_t mac_scratch_avail();

// Scope guard that gives back, on every exit path, what was taken after it was made.
class mac_scratch_mark {
public:
    mac_scratch_mark();
    ~mac_scratch_mark();
    mac_scratch_mark(const mac_scratch_mark&) = delete;
    mac_scratch_mark& operator=(const mac_scratch_mark&) = delete;

private:
    char* top_;
};

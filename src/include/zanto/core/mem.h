// Memory allocation.  One allocator pair serves the whole system: every block
// carries an 8-byte header in front of the caller's address whose byte 0 tells
// where the block came from (1 = the C heap, 0 = a large block straight from
// the operating system), so that one free routine returns either kind to its
// origin in constant time.  Large blocks (request + 8 >= 4 MB) bypass the heap
// so that the data area and other big areas go back to the system whole.
#pragma once
#include <cstddef>
#include <cstdint>

// Request size plus the 8 header bytes at or above which a block comes from the
// operating system instead of the heap (a fixed constant, no setting changes it).
inline constexpr std::size_t mem_bigthreshold = 4194304;
inline constexpr std::size_t mem_headersize = 8;
inline constexpr int mem_ntracks = 20;  // entries of the tracking table

// Allocates size bytes; nullptr on refusal, printing nothing (the caller
// reports the failure, usually 909 or 950).  A request of 0 bytes still takes
// an 8-byte heap block.
void* mem_alloc(std::size_t size);
// Frees a block of mem_alloc, mem_xalloc or mem_alloctrack (never nullptr).
void mem_free(void* p);
// mem_alloc, except that 0 bytes allocates 1: a valid block always comes back
// when memory is available.  The allocation call used by nearly all code.
void* mem_xalloc(std::size_t size);
// mem_xalloc plus a record in the tracking table (while it has fewer than 20
// entries) of the address, the size (0 when the allocation failed) and the
// tag cut to 7 characters.  For the long-lived tables built at start-up.
void* mem_alloctrack(std::size_t size, const char* tag);
// Prints the tracking table for the memory diagnostics.  dataarea is the start
// of the data area, shown on the closing line.  Returns the pending Break.
int mem_tracklist(const void* dataarea = nullptr);
// Copies n bytes between non-overlapping areas.
void mem_copy(void* dst, const void* src, std::size_t n);
// Copies n bytes from src to dst (source first); the areas may overlap.
void mem_move(const void* src, void* dst, std::size_t n);

// The tracking table: filled in order, never emptied.
struct mem_track_entry {
    void* addr = nullptr;
    std::uint32_t size = 0;  // size requested; 0 when the allocation failed
    char tag[8] = {};        // at most 7 characters and a NUL
};
struct mem_state_t {
    int n = 0;  // entries used
    mem_track_entry e[mem_ntracks];
};
extern mem_state_t mem_state;

// The origin tag of a block handed out by this allocator (1 heap, 0 system).
int mem_origin(const void* p);

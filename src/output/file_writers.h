// Writers of their own for the files bulk output goes to (the logs and a
// standard output that is no terminal): while a long run of printing lasts,
// the block written to a file is handed to a thread that writes it, so the
// kernel's copy of one file runs beside the work of the others and of the
// printing itself.  Each file's blocks are written in the order given.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// A block of bytes to write, shared by the writers of the files it goes to.
// Its room is kept for later blocks once every writer is done with it.
using fw_block = std::shared_ptr<const std::string>;
// A block of the text of bytes (left empty, with the room of an earlier block).
fw_block fw_take(std::string& bytes);
// A block of a copy of n bytes.
fw_block fw_copy(const char* bytes, std::size_t n);
// A block of the first n bytes of `bytes`, which is left with the room of an
// earlier block, at least `keep` bytes long (zeros, or what it held).
fw_block fw_swap(std::string& bytes, std::size_t n, std::size_t keep);

// Starts a writer for fd.  The block in hand is written at once by the
// caller, so a file that takes nothing fails where it would without a
// writer; the writer takes the next ones.  Only for a regular file, and
// not on one processor or when no thread can be had: else no writer starts
// and the caller goes on writing.
void fw_start(int fd);
// Hands a block for fd to its writer (fw_start first); with at_end the file
// offset moves to the end before the block (as a log is written).  False,
// and nothing queued, when an earlier block of the file could not be
// written: a failed block turns off the writes after it.
bool fw_write(int fd, const fw_block& block, bool at_end);
// Waits until fd's blocks are written and ends its writer.  False when one of
// them could not be written (a failure fw_write reported already counts too).
bool fw_finish(int fd);
// True when fd has a writer.
bool fw_active(int fd);

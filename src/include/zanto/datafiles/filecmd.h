// The file command: named handles on files opened by command-language
// programs, with buffered byte-level reading and writing beneath them.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// One open handle.  All transfers go through the 512-byte buffer.
struct fcmd_handle {
    int fd = -1;
    int pos = 0;              // next byte to read, or bytes waiting to be written
    int len = 0;              // bytes of valid input in the buffer
    std::uint8_t mode = 0;    // 1 read, 2 write, 3 read and write
    std::uint8_t type = 0;    // 0 text, 1 binary
    std::uint8_t border = 2;  // 1 most significant byte first, 2 least significant first
    std::uint8_t bufisoutput = 0;
    std::uint8_t eof = 0;
    std::uint8_t error = 0;        // sticky: every later operation fails with 691
    std::uint8_t append = 0;       // write-only handle opened with append
    std::uint8_t nospace = 0;      // the failed write found the disk or device full
    int txt_col = 0;               // bytes written since the last line end or move
    std::uint64_t level_mark = 0;  // creation counter, for closing temporary handles
    int hold = 0;                  // the file layer's mark that the file is held open
    unsigned char buffer[512] = {};
};

// The file command's process-wide record.
struct fcmd_state_t {
    std::map<std::string, fcmd_handle> handles;
    bool temp_exist = false;    // some handle has a temporary ("__") name
    std::uint64_t counter = 0;  // handles opened so far
};
extern fcmd_state_t fcmd_state;

int cmd_file(int);

// Buffered operations (also for other file readers and writers).
long fcmd_read(fcmd_handle& h, void* dest, long n, bool binary_required);  // bytes, -1 error, -2 text, -3 write-only
bool fcmd_write(fcmd_handle& h, const void* src, long n);                  // true on failure
bool fcmd_flush(fcmd_handle& h);                                           // true on failure
int fcmd_fill(fcmd_handle& h);  // 0, 100 end of file, 902 error, 1 a Break ended a read that waited
long fcmd_tell(const fcmd_handle& h);
int fcmd_turn(fcmd_handle& h, int to_output);  // 0 or 691

// The current value of the open counter: a level remembers it when it starts
// and passes it to fcmd_closetemp when it ends, which closes every handle
// with a temporary name opened since then.
std::uint64_t fcmd_levelmark();
void fcmd_closetemp(std::uint64_t mark);
// Flushes and closes every handle (program exit).
void fcmd_closeall();

// File checksums: the CRC of the POSIX cksum utility over a file's bytes and
// its length, the small ".sum" files that record them, and the check of a
// fetched file against the ".sum" file that lies beside its source.
#pragma once
#include <cstddef>
#include <cstdint>

// A checksum in memory: version 1 when computed.
struct cksum_record {
    std::uint32_t version = 0;
    std::uint32_t checksum = 0;
    std::uint32_t length = 0;
};

// The running CRC of cksum (generator 04C11DB7, most significant bit first,
// initial value 0): feed the bytes with cksum_update, then cksum_finish
// feeds the length (least significant byte first) and complements.
std::uint32_t cksum_update(std::uint32_t crc, const unsigned char* p, std::size_t n);
std::uint32_t cksum_finish(std::uint32_t crc, std::uint32_t length);

// The record of a local file: 0, 1 when it cannot be opened (or is a URL),
// 2 when reading it fails.  Prints nothing.
int cksum_file(const char* name, cksum_record& rec);
// Reads a checksum file: 0, 1 when it cannot be opened, 2 when it cannot be
// read or is longer than 99 bytes, 3 when it does not begin with three
// unsigned numbers.  Prints nothing.
int cksum_readsum(cksum_record& rec, const char* sumname);
// Checks the local copy of source (a file name or URL) against the checksum
// file beside source: 0 when they agree or there is nothing to check, else
// 616, 639 or 692, with the message when report is set.
int cksum_verify(const char* source, const char* local, bool report);
// The form the file layer calls for a downloaded copy (reporting).
int cksum_verify_download(const char* local, const char* url);

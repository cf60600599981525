// Haver databases through the vendor's DLX library, loaded at run time from
// the `haverdll` setting or by the name DLXAPI32.DLL.  haver_library.cpp
// holds the loader, the series record, the period codes and the placing of
// values; cmd_haver.cpp the command with its describe and use subcommands.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The series record the library fills: integers are 32-bit little-endian,
// texts NUL-terminated within their fields, then the value area.
inline constexpr int HAVER_RECSIZE = 16952;
inline constexpr int HAVER_HEADSIZE = 148;  // copied from the library's record
inline constexpr int HAVER_VALUES_AT = 152;
inline constexpr int HAVER_MAXVALUES = 2100;
inline constexpr int HAVER_MAXSERIES = 2048;
inline constexpr double HAVER_ENDMARK = 4294967295.0;  // 2^32 - 1: no value delivered
inline constexpr double HAVER_MISSING = 1.0e9;         // the library's missing value
static_assert(HAVER_VALUES_AT + 8 * HAVER_MAXVALUES == HAVER_RECSIZE);

struct haver_series {
    alignas(8) unsigned char rec[HAVER_RECSIZE] = {};

    std::int32_t i32(int off) const
    {
        return std::int32_t(std::uint32_t(rec[off]) | std::uint32_t(rec[off + 1]) << 8 |
                            std::uint32_t(rec[off + 2]) << 16 | std::uint32_t(rec[off + 3]) << 24);
    }
    void set_i32(int off, std::int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            rec[off + k] = std::uint8_t(std::uint32_t(v) >> (8 * k));
    }
    // The text of a field that ends where the next one begins.
    std::string text(int off, int end) const
    {
        const char* p = reinterpret_cast<const char*>(rec + off);
        return std::string(p, strnlen(p, std::size_t(end - off)));
    }
    std::string name() const { return text(0, 12); }
    void set_name(const std::string& n)
    {
        std::memset(rec, 0, 12);
        std::memcpy(rec, n.data(), std::min<std::size_t>(n.size(), 11));
    }
    std::int32_t first() const { return i32(12); }
    std::int32_t last() const { return i32(16); }
    std::int32_t nobs() const { return i32(20); }
    std::int32_t freq() const { return i32(24); }
    std::int32_t modified() const { return i32(28); }
    std::int32_t magnitude() const { return i32(32); }
    std::int32_t decprec() const { return i32(36); }
    std::int32_t diftype() const { return i32(40); }
    std::int32_t aggtype() const { return i32(44); }
    std::string datatype() const { return text(48, 56); }
    std::string group() const { return text(56, 60); }
    std::string source() const { return text(60, 66); }
    std::string description() const { return text(66, HAVER_HEADSIZE); }
    double* values() { return reinterpret_cast<double*>(rec + HAVER_VALUES_AT); }
    const double* values() const { return reinterpret_cast<const double*>(rec + HAVER_VALUES_AT); }
};

// The ten entry points, looked up in this order.
using haver_open_fn = int (*)(const char* path);
using haver_close_fn = int (*)();
using haver_unused_fn = int (*)();
using haver_getalldata_fn = int (*)(int, void* rec, std::int32_t* first, std::int32_t* last, double* values);
using haver_getdata_fn = int (*)(int, void* rec, std::int32_t first, std::int32_t last, std::int32_t freq,
                                 double* values);
using haver_nextvar_fn = int (*)(int, const char* previous, void* rec);
// Seconds, minutes, hours, day of the month, month 0-11, years since 1900,
// day of the week, day of the year, daylight flag.
using haver_moddate_fn = int (*)(std::int32_t code, std::int32_t* tm9);

struct haver_state_t {
    void* lib = nullptr;
    bool ready = false;  // every entry point was found
    haver_open_fn DLXOpenDatabase = nullptr;
    haver_close_fn DLXCloseDatabase = nullptr;
    haver_unused_fn DLXGetDesc = nullptr;
    haver_unused_fn DLXGetInfo = nullptr;
    haver_getalldata_fn DLXGetAllData = nullptr;
    haver_getdata_fn DLXGetData = nullptr;
    haver_nextvar_fn DLXGetNextVar = nullptr;
    haver_unused_fn GetObsNum = nullptr;
    haver_unused_fn GetDate = nullptr;
    haver_moddate_fn ConvertModifiedDate = nullptr;
    int cursor = 1;  // last observation haver_findobs found
};
extern haver_state_t haver_state;

// Loads the library and its entry points when needed: 0 or 684.
int haver_loadlib();
// Forgets the library (for tests).
void haver_unload();

// Frequencies: name in listings, display format of the time variable.
const char* haver_freqname(int freq);
const char* haver_freqformat(int freq);
// Period code to time value; 0 for an unknown frequency.
double haver_code2time(std::int32_t code, int freq);
// Time value to period code; false for an unknown frequency.
bool haver_time2code(double t, int freq, std::int32_t* code);

// The time span asked for by tin() or twithin(): bounds as time values
// (missing when not given) and their period codes.
struct haver_range {
    bool given = false;
    bool has_lower = false, has_upper = false;
    double lower = 0, upper = 0;
    std::int32_t lower_code = 0, upper_code = 0;
};
// Reads the range text with the time variable's format; 0, 109, 198 or 1.
int haver_parserange(const std::string& text, int freq, bool inclusive, int timevar, haver_range& r);
// Asks the library for one series' values (the range when given).  0 or a
// return code after its message.
int haver_loaddata(haver_series& s, const haver_range& r, const std::string& path);
// Stores a loaded series' values into variable v at the observations of
// their periods (time variable tvar).
void haver_placeseries(const haver_series& s, int v, int tvar);
// The observation whose time value equals t, or -1.
int haver_findobs(double t, int tvar);
// The modification date as text: "%td" of the date, or the code.
std::string haver_moddate(const haver_series& s);

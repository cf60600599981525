// A stand-in for the Haver DLX library, for tests: the vendor's library does
// not exist on this platform.  It serves the ten entry points the `haver`
// command looks up from a small text database of our own, and appends every
// data request to "<database>.requests" so that tests can see which periods
// were asked for.
//
// Database format (one series per "series" line, its values on the next):
//   # comment
//   series NAME|FREQ|FIRST|LAST|MODIFIED|MAGNITUDE|DECPREC|DIFTYPE|AGGTYPE|DATATYPE|GROUP|SOURCE|DESCRIPTION
//   values V1 V2 ...
// FIRST and LAST are period codes; MODIFIED is yyyymmdd (0: the library
// cannot convert it).  A values line "fail N" makes the data requests of the
// series return N; "count N" makes the record claim N observations.
//
// The record carries the series' own number in its last four bytes before
// the value area that the system copies (144-147, after the description,
// which is cut at 77 characters), so that a series the system renamed is
// still found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct record {  // the layout the system reads
    char name[12];
    std::int32_t first, last, nobs, freq, modified, magnitude, decprec, diftype, aggtype;
    char datatype[8];
    char group[4];
    char source[6];
    char desc[82];
    char pad[4];
    double values[2100];
};
static_assert(sizeof(record) == 16952, "record layout");
static_assert(offsetof(record, datatype) == 48 && offsetof(record, desc) == 66 && offsetof(record, values) == 152,
              "field offsets");

struct series {
    std::string name, datatype, group, source, desc;
    int freq = 0, first = 0, last = 0, modified = 0, magnitude = 0, decprec = 0, diftype = 0, aggtype = 0;
    std::vector<double> values;
    int fail = 0, count = -1;
};

std::vector<series> db;
std::string dbpath;

// Days since 1 March 0000 style civil arithmetic, enough for period steps.
long days_from_civil(long y, long m, long d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
void civil_from_days(long z, long* y, long* m, long* d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp + (mp < 10 ? 3 : -9);
    *y = yoe + era * 400 + (*m <= 2);
}

// The period after code in the frequency's sequence (daily skips weekends).
int next_period(int code, int freq)
{
    if (freq == 10)
        return code + 1;
    if (freq == 30)
        return code % 10 == 4 ? (code / 10 + 1) * 10 + 1 : code + 1;
    if (freq == 40)
        return code % 100 == 12 ? (code / 100 + 1) * 100 + 1 : code + 1;
    long y = code / 10000 + 1900, m = (code / 100) % 100, d = code % 100;
    long z = days_from_civil(y, m, d);
    if (freq == 60) {
        const long dow = ((z % 7) + 11) % 7;  // 0 Sunday (1970-01-01 was a Thursday)
        z += dow == 5 ? 3 : 1;
    } else {
        z += 7;
    }
    civil_from_days(z, &y, &m, &d);
    return int((y - 1900) * 10000 + m * 100 + d);
}

void log_request(const std::string& line) { std::ofstream(dbpath + ".requests", std::ios::app) << line << "\n"; }

const series* find(const char* name)
{
    for (const series& s : db)
        if (s.name == name)
            return &s;
    return nullptr;
}

void copy_text(char* dst, const std::string& s, std::size_t size)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, s.data(), std::min(s.size(), size - 1));
}

void fill_record(const series& s, record* r)
{
    std::memset(r, 0, offsetof(record, pad));
    copy_text(r->name, s.name, sizeof r->name);
    r->first = s.first;
    r->last = s.last;
    r->nobs = s.count >= 0 ? s.count : int(s.values.size());
    r->freq = s.freq;
    r->modified = s.modified;
    r->magnitude = s.magnitude;
    r->decprec = s.decprec;
    r->diftype = s.diftype;
    r->aggtype = s.aggtype;
    copy_text(r->datatype, s.datatype, sizeof r->datatype);
    copy_text(r->group, s.group, sizeof r->group);
    copy_text(r->source, s.source, sizeof r->source);
    copy_text(r->desc, s.desc, 78);
    const std::int32_t number = std::int32_t(&s - db.data()) + 1;
    std::memcpy(r->desc + 78, &number, 4);
}

// The series a record stands for: by its number, else by its name.
const series* series_of(const record* r)
{
    std::int32_t number = 0;
    std::memcpy(&number, r->desc + 78, 4);
    if (number >= 1 && std::size_t(number) <= db.size())
        return &db[std::size_t(number - 1)];
    return find(r->name);
}

}  // namespace

extern "C" {

int DLXOpenDatabase(const char* path)
{
    db.clear();
    std::ifstream in(path);
    if (!in)
        return 1;
    dbpath = path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.compare(0, 7, "series ") == 0) {
            std::vector<std::string> f;
            std::stringstream ss(line.substr(7));
            std::string field;
            while (std::getline(ss, field, '|'))
                f.push_back(field);
            if (f.size() != 13)
                return 1;
            series s;
            s.name = f[0];
            s.freq = std::atoi(f[1].c_str());
            s.first = std::atoi(f[2].c_str());
            s.last = std::atoi(f[3].c_str());
            s.modified = std::atoi(f[4].c_str());
            s.magnitude = std::atoi(f[5].c_str());
            s.decprec = std::atoi(f[6].c_str());
            s.diftype = std::atoi(f[7].c_str());
            s.aggtype = std::atoi(f[8].c_str());
            s.datatype = f[9];
            s.group = f[10];
            s.source = f[11];
            s.desc = f[12];
            db.push_back(s);
        } else if (line.compare(0, 7, "values ") == 0 && !db.empty()) {
            std::stringstream ss(line.substr(7));
            std::string w;
            while (ss >> w) {
                if (w == "fail")
                    ss >> db.back().fail;
                else if (w == "count")
                    ss >> db.back().count;
                else
                    db.back().values.push_back(std::strtod(w.c_str(), nullptr));
            }
        } else {
            return 1;
        }
    }
    return 0;
}

int DLXCloseDatabase(void)
{
    db.clear();
    return 0;
}

int DLXGetNextVar(int, const char* previous, void* rec)
{
    std::size_t k = 0;
    if (previous && previous[0]) {
        while (k < db.size() && db[k].name.compare(0, 9, previous) != 0)
            ++k;
        ++k;
    }
    if (k >= db.size())
        return 1;
    fill_record(db[k], static_cast<record*>(rec));
    return 0;
}

int DLXGetData(int, void* rec, std::int32_t first, std::int32_t last, std::int32_t freq, double* values)
{
    const record* r = static_cast<const record*>(rec);
    char line[200];
    std::snprintf(line, sizeof line, "GetData %s %d %d %d", r->name, first, last, freq);
    log_request(line);
    const series* s = series_of(r);
    if (!s)
        return 2;
    if (s->fail)
        return s->fail;
    int code = s->first;
    std::size_t k = 0;
    while (k < s->values.size() && code < first) {
        code = next_period(code, s->freq);
        ++k;
    }
    for (int n = 0; k < s->values.size() && code <= last && n < 2100; ++k, ++n) {
        values[n] = s->values[k];
        code = next_period(code, s->freq);
    }
    return 0;
}

int DLXGetAllData(int, void* rec, std::int32_t* first, std::int32_t* last, double* values)
{
    const record* r = static_cast<const record*>(rec);
    log_request(std::string("GetAllData ") + r->name);
    const series* s = series_of(r);
    if (!s)
        return 2;
    if (s->fail)
        return s->fail;
    for (std::size_t k = 0; k < s->values.size() && k < 2100; ++k)
        values[k] = s->values[k];
    if (first)
        *first = s->first;
    if (last)
        *last = s->last;
    return 0;
}

int ConvertModifiedDate(std::int32_t code, std::int32_t* tm)
{
    if (code <= 0)
        return 1;
    std::memset(tm, 0, 9 * sizeof(std::int32_t));
    tm[3] = code % 100;
    tm[4] = (code / 100) % 100 - 1;
    tm[5] = code / 10000 - 1900;
    return 0;
}

// Looked up but never called by the system.
int DLXGetDesc(void) { return 1; }
int DLXGetInfo(void) { return 1; }
int GetObsNum(void) { return 1; }
#ifndef HAVER_STANDIN_INCOMPLETE  // the incomplete build lacks one entry point
int GetDate(void) { return 1; }
#endif

}  // extern "C"

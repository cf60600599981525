// Dates: calendar arithmetic on elapsed dates (days since 01jan1960, day 0),
// the periodic dates (weeks, months, quarters, half-years and years counted
// from the first period of 1960; yearly dates are the year itself), and the
// date display formats ("%d..." and "%t...") that the number formatter hands
// over.  Supported range: 01jan0100 (-679350) to 31dec9999 (2936549).
//
// The calendar core works on 32-bit integers and signals an invalid date with
// DATE_INVALID; the routines on doubles give the missing value "." instead.
#pragma once
#include <string>

struct nfmt_spec;

constexpr int DATE_INVALID = -2147483647;
constexpr int DATE_MIN = -679350;  // 01jan0100
constexpr int DATE_MAX = 2936549;  // 31dec9999

// ---- Calendar core (32-bit integers) ----------------------------------------
// True when month 1-12, day 1 to the month's length and year 100-9999.
bool date_valid(int month, int year, int day);
// The elapsed date of the triple, or DATE_INVALID.
int date_daynum(int day, int month, int year);
// Year, month and day of an elapsed date; all three DATE_INVALID outside the
// supported range.
void date_ymd(int e, int* year, int* month, int* day);
// Day of the week, 0 Sunday to 6 Saturday; DATE_INVALID outside the range.
int date_dow(int e);
// The month for part 1, the day for part 2, the year otherwise.
int date_ymdpart(int e, int part);
// The weekly date of an elapsed date.
int date_weekno(int e);

// ---- Functions on doubles (missing "." for every invalid argument) ----------
double date_mdy(double month, double day, double year);
double date_dofw(double w);
double date_dofm(double m);
double date_dofq(double q);
double date_dofh(double h);
double date_dofy(double y);
double date_wofd(double e);
double date_mofd(double e);
double date_qofd(double e);
double date_hofd(double e);
double date_doy(double e);
double date_week(double e);
double date_quarter(double e);
double date_halfyear(double e);
// The periodic date of period n of year y for the letters w, m, q and h.
double date_yperiod(char letter, double y, double n);

// ---- Reading dates from text ----------------------------------------------------

// ---- Display formats ----------------------------------------------------------
// Converts a "%t" format to the equivalent "%d" format (a "%d" format stays as
// it is; "%tg" becomes "%9.0g"); returns the kind letter d, w, m, q, h, y or g,
// or 0 when the text is no date format.
char date_tfmt_convert(const char* fmt, std::string& out);
// Parses a "%d" or "%-d" format: 0 valid, 1 when a code is not allowed.
int date_fmtparse(const char* fmt, nfmt_spec* spec);
// Parses any "%d" or "%t" format: 0 valid.
int date_fmtparse_any(const char* fmt, nfmt_spec* spec);
// Writes the value laid out by a "%d" or "%t" format into out_buf.
void date_format(const char* fmt, double value);
// Writes the elapsed date laid out by a "%d" format into out_buf.
void date_render(const char* fmt, double value);

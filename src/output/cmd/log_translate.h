// Private to the output engine and its tests: the line writer behind
// `log texman`, `log html` and `log webhtml`.
#pragma once

#include <string>

#include "zanto/output/qtx.h"

// Emphasis of each colour class (index 1 to 7; 0 unused) in TeX and HTML.
struct logtr_emphasis {
    bool bold[8] = {};
    bool underline[8] = {};
};

// The table for the conversion flags (LOG_TR_YEBF, LOG_TR_WHBF, LOG_TR_LINKS).
logtr_emphasis logtr_emphasis_for(unsigned flags);

// Appends the TeX (kind LOG_TR_TEX) or HTML (LOG_TR_HTML, LOG_TR_WEBHTML)
// form of one finished line, with its newline, to out.
void logtr_line(std::string& out, const qtx_line* line, int kind, unsigned flags, const logtr_emphasis& emph);

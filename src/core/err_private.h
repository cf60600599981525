// Helpers shared by the message routines.
#pragma once
#include <string_view>

#include "zanto/print.h"

// Restores the output class in force when it was made.
class err_classguard {
public:
    err_classguard() : saved_(out_class) {}
    ~err_classguard() { out_class = saved_; }
    err_classguard(const err_classguard&) = delete;
    err_classguard& operator=(const err_classguard&) = delete;
private:
    unsigned char saved_;
};

// Prints plain text in the current class; each newline in it ends the line
// through the markup path, so that it never pushes a colour change.
void err_plain(std::string_view text);

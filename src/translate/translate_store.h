// Readers and writers of single settings-store values, shared by the files
// that store the translators' records.  A load takes the value only when it
// is there and reads; otherwise the field keeps its value.
#pragma once
#include <cstdint>

#include "zanto/translate.h"

void trst_load_int(const char* section, const char* key, std::int32_t& field);
// An integer taken only when it lies within low ... high.
void trst_load_intin(const char* section, const char* key, std::int32_t& field, int low, int high);
void trst_load_real(const char* section, const char* key, double& field);
// On exactly when the stored integer is above 0.
void trst_load_flag(const char* section, const char* key, unsigned char& field);
// At most 47 characters; an absent key leaves the field empty.
void trst_load_text(const char* section, const char* key, char (&field)[TRANS_TEXTFIELD]);

void trst_save_int(const char* section, const char* key, std::int32_t v);
void trst_save_real(const char* section, const char* key, double v);   // "%.3f"
void trst_save_flag(const char* section, const char* key, unsigned char v);

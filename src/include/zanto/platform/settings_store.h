// Writes to the settings store that tell whether the value reached it, for
// callers that must tell the user (`set ..., permanently`).  The store and
// its other readers and writers are declared in
// zanto/platform/frontend_services.h.
#pragma once

// True when the value is in the store (within a batch: true; the batch's
// write is not reported).  False when the store cannot be written: a
// read-only or full device, or a store folder that another user can write
// to, which is never written.
bool win_regstore(const char* section, const char* name, const char* text);
bool win_regstoreint(const char* section, const char* name, int value);

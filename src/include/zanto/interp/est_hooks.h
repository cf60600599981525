// Hooks through which the interpreter reaches the estimation results, which
// sit above it.  The estimation library fills the record at start-up
// (est_register, called at start-up by src/app/hooks.cpp); while a hook is null the caller goes on as
// if there were no held estimation results.
#pragma once
#include <cstdint>

struct est_hooks_t {
    // At a level's start: returns the outer level's word (the hold restored
    // automatically when a level ends), which the level keeps.
    int (*level_enter)() = nullptr;
    // At a level's end, before its temporary variables go: the word
    // level_enter returned and the temporary-name counter at the level's start.
    void (*level_leave)(int saved, std::int32_t tmpname_counter) = nullptr;
    // `discard`: clears the estimation results with their sample variable and
    // drops every hold (without the hook the results alone are cleared).
    void (*discard)() = nullptr;
    // At the end of the by loop of a built-in command: drops the sample
    // variable that a failed group left in place when no results remain.
    void (*by_done)() = nullptr;
};

extern est_hooks_t est_hooks;

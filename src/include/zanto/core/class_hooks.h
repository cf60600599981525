// Hooks through which the lower layers (core, expressions, the interpreter,
// the file command) reach the class system, which sits above them.  The class
// library fills the record at start-up (cls_install, called by main); while a
// hook is null the caller behaves as if no class object existed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct cls_hooks_t {
    // Start-up stage 16; a non-zero result ends the program.
    int (*startup)() = nullptr;
    // A command line whose first word begins with "." (the dispatcher).
    int (*objcommand)() = nullptr;
    // `.ref' in a macro: the text of the reference (the period removed).
    void (*macroexpand)(const char* ref, std::string* out) = nullptr;
    // Discards a pending `class exit` result.
    void (*dropresult)() = nullptr;
    // cls() and scls() of expressions.
    double (*exprnum)(const char* ref) = nullptr;
    void (*exprstr)(const char* ref, char* out, std::size_t size) = nullptr;
    // The class-objects-created mark of the execution levels: globals with
    // temporary names were made since it was last cleared.
    bool (*temps_made)() = nullptr;
    void (*set_temps_made)(bool made) = nullptr;
    // Level end: drops the globals named by the temporary names made since
    // the temporary-name counter stood at start.
    void (*droptemps)(std::int32_t start) = nullptr;
    // `discard`: empties the class store.
    void (*reset)() = nullptr;
    // The profiler's charge of secs (and count calls) to owner.name in the
    // global object __profile; 0 or a return code after its message.
    int (*profcharge)(const char* owner, const char* name, double secs, int count) = nullptr;
    // `set profiling on`: creates __profile when it does not exist.
    int (*profiling_on)() = nullptr;
    // `debug class`: the store dump with its switches.
    int (*dump)(bool top, bool summary, int type) = nullptr;
    // `file classwrite`: the object named at the tokenizer's position as the
    // text to write; 0, or 4012 when it names nothing (no message printed).
    int (*filevalue)(std::string* text) = nullptr;
};

extern cls_hooks_t cls_hooks;

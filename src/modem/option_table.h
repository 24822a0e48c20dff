// The simulated modem's options, one row each: the name, the kind of value it takes, what it
// sets and how the help lists it. The option parser and the help text (settings.h) both walk
// this table, so that an option is described where it is defined.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "modem/settings.h"

namespace modem::options {

// Where an option's value goes: the settings, and the stages the per-stage options apply to
// (chosen by the stage= options before them).
struct Target {
    Settings& settings;
    bool stages[2] = {true, true};
};

// A value as its option's kind reads it.
struct Value {
    uint64_t number = 0;  // the number or byte; a choice's index among its words
    uint64_t count = 0;   // after the '@' of a byte and count
    double probability = 0.0;
    bool none = false;  // a byte or none: "none"
};

enum class Kind : uint8_t {
    Flag,          // NAME alone, which sets `fallback`
    Number,        // NAME=N, N from `least` to `most`
    NumberOrFlag,  // NAME=N as Number, or NAME alone for `fallback`
    ByteOrNone,    // NAME=V with V a byte, or NAME=none
    ByteAtCount,   // NAME=V@N: a byte and a count of 1 or more
    Choice,        // NAME=WORD, one of the words of `choices`, separated by '|'
    Probability,   // NAME=P: a plain decimal from 0 to 1
};

struct Option {
    std::string_view name;
    Kind kind = Kind::Flag;
    void (*set)(Target&, const Value&) = nullptr;
    uint64_t least = 0;
    uint64_t most = 0;
    uint64_t fallback = 0;
    std::string_view choices;
    // How the help writes the option; empty: not listed (its section's heading tells of it).
    std::string_view usage;
    // What the help says of it, its lines separated by '\n'; empty: said of the option after
    // it, whose usage the help lists after this one's.
    std::string_view help;
};

struct Section {
    std::string_view heading;  // the lines before the section's options, if any
    std::span<const Option> options;
};

// The sections in the order the help lists them.
std::span<const Section> sections();

}  // namespace modem::options

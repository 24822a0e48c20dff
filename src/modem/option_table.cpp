/*
 * Builds the rows that tie each option name to a plain function writing its value into the
 * settings. Templates stamp out most of those setters from a member pointer or an index, and small
 * makers fill in the row fields each kind needs. Setters for per-stage options go through
 * eachStage(), which reads the selection that stage= left in the Target, so options take effect in
 * the order they are applied. sections() hands the finished tables out.
 */
#include "modem/option_table.h"

#include <cstddef>
#include <limits>
#include <type_traits>

namespace modem::options {

namespace {

// Upper limits for the rows. The setters cast without checking, so a row's `most` has to fit the
// field it sets, or a large number would be cut silently.
constexpr uint64_t kByte = 0xFF;
constexpr uint64_t k16 = std::numeric_limits<uint16_t>::max();
constexpr uint64_t k32 = std::numeric_limits<uint32_t>::max();
constexpr uint64_t k64 = std::numeric_limits<uint64_t>::max();

// What the bare names `flood` and `xoffhold` stand for; the help text repeats both numbers, so
// they change together.
constexpr uint32_t kDefaultFlood = 4000;
constexpr uint32_t kDefaultXoffHold = 1000;
constexpr uint32_t kSlowAnswerMs = 700;

using Setter = void (*)(Target&, const Value&);

// Calls `apply` on the profile of each stage now selected; a later change of selection does not
// undo what was written.
template <typename Apply>
void eachStage(Target& target, Apply apply) {
    for (int i = 0; i < 2; ++i) {
        if (target.stages[i]) {
            apply(target.settings.stage[i]);
        }
    }
}

// Sets a field of the settings to the option's number.
template <auto Field>
void modemField(Target& target, const Value& value) {
    auto& field = target.settings.*Field;
    // `field` is a reference, so decltype gives a reference type; stripping it leaves the plain
    // type to cast to. That lets one template serve numbers and on/off fields alike.
    field = static_cast<std::remove_reference_t<decltype(field)>>(value.number);
}

// Sets a field of each selected stage's profile to the option's number.
template <auto Field>
void stageField(Target& target, const Value& value) {
    eachStage(target, [&value](StageProfile& stage) {
        auto& field = stage.*Field;
        field = static_cast<std::remove_reference_t<decltype(field)>>(value.number);
    });
}

// The index is a template argument because a Setter is a bare function pointer and cannot carry a
// captured value.
template <size_t Index>
void identityByte(Target& target, const Value& value) {
    eachStage(target, [&value](StageProfile& stage) {
        stage.identity[Index] = static_cast<uint8_t>(value.number);
    });
}

template <size_t Index>
void eraseReport(Target& target, const Value& value) {
    eachStage(target, [&value](StageProfile& stage) {
        stage.eraseReport[Index] = static_cast<int16_t>(value.number);
    });
}

// The number is the word's index: 0 gives {true, false}, 1 gives {false, true} and 2 gives {true,
// true}. At least one stage therefore stays selected.
void stages(Target& target, const Value& value) {
    // The words are 1, 2 and all.
    target.stages[0] = value.number != 1;
    target.stages[1] = value.number != 0;
}

// `inband=24@1000` stores 24 and 1000, the pair ImageStream::countReached() compares with its byte
// count.
void inband(Target& target, const Value& value) {
    eachStage(target, [&value](StageProfile& stage) {
        stage.inbandValue = static_cast<int16_t>(value.number);
        stage.inbandAfter = static_cast<uint32_t>(value.count);
    });
}

void verdict(Target& target, const Value& value) {
    eachStage(target, [&value](StageProfile& stage) {
        // `verdict=none` stores kNoByte, while `verdict=0` stores a real zero byte to send.
        stage.verdict = value.none ? kNoByte : static_cast<int16_t>(value.number);
    });
}

void bitErrors(Target& target, const Value& value) {
    target.settings.bitErrorRate = value.probability;
}

void script(Target& target, const Value& value) {
    // The words in the order of ScriptMode.
    target.settings.script = static_cast<ScriptMode>(value.number);
    // Slow answers need some delay, but one already given is kept. `answerdelay=200` before
    // `script=slow` stays 200; after it, 200 replaces the 700 filled in here.
    if (target.settings.script == ScriptMode::Slow && target.settings.answerDelayMs == 0) {
        target.settings.answerDelayMs = kSlowAnswerMs;
    }
}

// The rows of the table, one maker for each kind. `usage` and `help` as in Option.
constexpr Option flag(std::string_view name, Setter set, uint64_t value, std::string_view usage,
                      std::string_view help) {
    // The initialisers are positional, here and in the makers below, so they have to follow the
    // order of Option's members.
    return {name, Kind::Flag, set, 0, 0, value, {}, usage, help};
}

constexpr Option number(std::string_view name, Setter set, uint64_t least, uint64_t most,
                        std::string_view usage, std::string_view help = {}) {
    return {name, Kind::Number, set, least, most, 0, {}, usage, help};
}

// `alone` is the number the bare name stands for. It goes in as the fallback, while `least` bounds
// only a number that is written out.
constexpr Option numberOrFlag(std::string_view name, Setter set, uint64_t least, uint64_t alone,
                              std::string_view usage, std::string_view help) {
    return {name, Kind::NumberOrFlag, set, least, k32, alone, {}, usage, help};
}

// `least` comes last with a default because a delay may usually be 0; `talkgap` passes 1.
constexpr Option milliseconds(std::string_view name, Setter set, std::string_view usage,
                              std::string_view help = {}, uint64_t least = 0) {
    return number(name, set, least, k32, usage, help);
}

// The order of `words` is part of the meaning, since the setter receives a word's index and not
// its text.
constexpr Option choice(std::string_view name, Setter set, std::string_view words,
                        std::string_view usage = {}, std::string_view help = {}) {
    return {name, Kind::Choice, set, 0, 0, 0, words, usage, help};
}

// For kinds whose range is fixed by the kind itself, so the limits stay 0.
constexpr Option other(std::string_view name, Kind kind, Setter set, std::string_view usage,
                       std::string_view help) {
    return {name, kind, set, 0, 0, 0, {}, usage, help};
}

constexpr Option kWholeRun[] = {
    flag("fast", modemField<&Settings::fast>, 1, "fast",
         "virtual time instead of the wall clock (built-in only)"),
    flag("silence", modemField<&Settings::silence>, 1, "silence",
         "receive everything, never send a byte"),
};

// After `stage=1`, `flood=10` reaches only the first profile; `stage=all` and then `echo=5` reach
// both. The `no...` flags store 0 to switch a default-on field off. `xoffhold` starts at 1 because
// a count of 0 means no hold in ImageStream. Rows from `country` to `spare` share one help text
// and have to stay adjacent.
constexpr Option kPerStage[] = {
    choice("stage", stages, "1|2|all"),
    number("ack", stageField<&StageProfile::ackValue>, 0, kByte, "ack=V",
           "acknowledge the wake sequence with byte V (default the\nfirst ack)"),
    flag("noack", stageField<&StageProfile::ack>, 0, "noack",
         "never acknowledge the wake sequence"),
    numberOrFlag("flood", stageField<&StageProfile::floodBytes>, 0, kDefaultFlood, "flood=N",
                 "send N junk bytes ahead of the ack (default N 4000)"),
    number("echo", stageField<&StageProfile::echoValue>, 0, kByte, "echo=V",
           "echo byte V in place of the sync byte"),
    flag("noecho", stageField<&StageProfile::echo>, 0, "noecho", "never echo the sync byte"),
    milliseconds("echodelay", stageField<&StageProfile::echoDelayMs>, "echodelay=MS",
                 "sync byte to its echo (default 150; the program discards\n1-2 ticks)"),
    number("country", identityByte<0>, 0, kByte, "country=V"),
    number("platform", identityByte<1>, 0, kByte, "platform=V"),
    number("reserved", identityByte<2>, 0, kByte, "reserved=V"),
    number("spare", identityByte<3>, 0, kByte, "spare=V",
           "identity bytes (default 0xE2, 13, 0, 0)"),
    number("idbytes", stageField<&StageProfile::identityBytes>, 0, 4, "idbytes=N",
           "send only the first N identity bytes"),
    number("erase1", eraseReport<0>, 0, kByte, "erase1=V"),
    number("erase2", eraseReport<1>, 0, kByte, "erase2=V",
           "the two erase reports (default 21, 22)"),
    flag("noerase", stageField<&StageProfile::eraseReports>, 0, "noerase",
         "send no erase report at all"),
    other("inband", Kind::ByteAtCount, inband, "inband=V@N",
          "send byte V once N bytes of the image have arrived"),
    milliseconds("inbanddelay", stageField<&StageProfile::inbandDelayMs>, "inbanddelay=MS",
                 "...and that long after the Nth byte (with xoffhold:\nduring a stall)"),
    numberOrFlag("xoffhold", stageField<&StageProfile::xoffHoldAfter>, 1, kDefaultXoffHold,
                 "xoffhold[=N]",
                 "send XOFF once N image bytes have arrived (default\n1000), never XON"),
    other("verdict", Kind::ByteOrNone, verdict, "verdict=V|none",
          "send V as the verdict, or nothing (default: judge the\nflash)"),
};

// `flashrate` starts at 1 because ImageStream divides by it, and `rxbuffer` because a buffer of 0
// would lose every byte. The rows from `ackdelay` to `giveup` share the last help text, whose
// defaults are listed in row order: `ackdelay` 5, `gap` 2000, `giveup` 12000. Moving or adding a
// row there means changing that list too.
constexpr Option kWholeModem[] = {
    other("biterrors", Kind::Probability, bitErrors, "biterrors=P",
          "flip each data bit on the line with probability P, both\ndirections"),
    number("seed", modemField<&Settings::seed>, 0, k64, "seed=N",
           "seed of the bit error generator"),
    number("flashrate", modemField<&Settings::flashRate>, 1, k32, "flashrate=B",
           "flash write rate in bytes per second (default 20000)"),
    number("rxbuffer", modemField<&Settings::rxBuffer>, 1, k16, "rxbuffer=N"),
    number("highwater", modemField<&Settings::highWater>, 0, k16, "highwater=N"),
    number("lowwater", modemField<&Settings::lowWater>, 0, k16, "lowwater=N",
           "receive buffer and its XOFF/XON marks"),
    flag("norestart", modemField<&Settings::restart>, 0, "norestart",
         "stay silent after the loader's verdict"),
    // The words in the order of ScriptMode; "normal" is the default and not listed.
    choice("script", script, "normal|slow|silent|endless", "script=slow|silent|endless",
           "how command lines are answered after the download"),
    milliseconds("answerdelay", modemField<&Settings::answerDelayMs>, "answerdelay=MS",
                 "hold each command line's echo and answer this long"),
    milliseconds("talkfor", modemField<&Settings::talkForMs>, "talkfor=MS"),
    // An endless talker with no gap would talk faster than any line carries.
    milliseconds("talkgap", modemField<&Settings::talkGapMs>, "talkgap=MS",
                 "how long and how densely the endless talker talks (the\n"
                 "gap at least 1; it never talks faster than its line)",
                 1),
    milliseconds("ackdelay", modemField<&Settings::ackDelayMs>, "ackdelay="),
    milliseconds("iddelay", modemField<&Settings::identityDelayMs>, "iddelay="),
    milliseconds("erasedelay", modemField<&Settings::eraseDelayMs>, "erasedelay="),
    milliseconds("erasetime", modemField<&Settings::eraseTimeMs>, "erasetime="),
    milliseconds("gap", modemField<&Settings::gapTimeoutMs>, "gap="),
    milliseconds("verifytime", modemField<&Settings::verifyTimeMs>, "verifytime="),
    milliseconds("restartdelay", modemField<&Settings::restartDelayMs>, "restartdelay="),
    milliseconds("bootdelay", modemField<&Settings::bootDelayMs>, "bootdelay="),
    milliseconds("giveup", modemField<&Settings::handshakeGiveUpMs>, "giveup=MS",
                 "timings of the protocol (defaults 5, 10, 10, 1000, 2000,\n"
                 "300, 500, 1000, 12000)"),
};

// The array order is the help's order. Each section only views its table, so a new option goes
// into one of the arrays above and needs no change here.
constexpr Section kSections[] = {
    {"", kWholeRun},
    {"Per stage (both stages, unless narrowed by stage=1, stage=2; stage=all widens\n"
     "again):\n",
     kPerStage},
    {"Whole modem:\n", kWholeModem},
};

}  // namespace

// The span views constant data with static storage, so callers may keep it for the whole run.
std::span<const Section> sections() {
    return kSections;
}

}  // namespace modem::options

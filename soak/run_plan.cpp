/*
 * Turns a seed and a run index into one repeatable soak run. `planRun` seeds a `Planner`, whose
 * `plan()` draws the switches, then up to four faults, then the script, all from one random
 * engine. `addFault` appends a fault's option text and widens the set of exit codes the run may
 * end with; its return value decides whether 0 stays in that set. `soakOne` later reports a code
 * outside the set, so a fault must list each code it can cause.
 */
#include "run_plan.h"

#include <random>

#include "runrecords/status.h"

namespace soak {

namespace {

// `plan()` picks from this table and the next with written-out bounds, 0 to 4 and 0 to 2, so a new
// entry is drawn only once its bound grows too.
const char* const kRates[] = {"/b=9600", "/b=19200", "/b=38400", "/b=57600", "/b=115200"};
const char* const kStages[] = {"stage=1,", "stage=2,", "stage=all,"};
constexpr uint8_t kSuccessByte = 20;
constexpr uint8_t kErasedByte = 22;

// The exit code of a run that ends on modem byte `byte` as a verdict.
int verdictExit(uint8_t byte) {
    return exitCodeFor(statusOfModemByte(byte));
}

// As a second erase report: only 22 lets the run go on, and a 20 there is no success.
int eraseExit(uint8_t byte) {
    return byte == kSuccessByte ? exitCodeFor(kForeignModemStatus) : verdictExit(byte);
}

class Planner {
  public:
    // The multiplication wraps modulo 2^64 and comes before the XOR. Without it, seed 1 with index
    // 2 and seed 2 with index 1 would both start the engine at 3. For one seed, different indexes
    // always give different engine seeds.
    Planner(uint64_t seed, uint64_t index) : random_(seed * 0x9E3779B97F4A7C15ull ^ index) {}

    RunPlan plan() {
        RunPlan p;
        // `soakOne` reads `args[0]` and `args[1]` for its fault line, so both entries must be
        // there.
        p.args = {kRates[pick(0, 4)], pick(0, 1) == 0 ? "/q" : "/p"};
        // With no fault drawn this stays the only allowed code: an undisturbed run has to succeed.
        p.outcomes.insert(0);
        const int faults = pick(0, 4);
        bool mayAllBeHarmless = true;
        for (int i = 0; i < faults; ++i) {
            // The comma separates faults, while each stage prefix brings its own, as in
            // "stage=1,noack,stage=all,gap=500".
            if (!p.modemOptions.empty()) {
                p.modemOptions += ",";
            }
            p.modemOptions += kStages[pick(0, 2)];
            // `addFault` stands left of `&&` so that it runs for every fault. The other way round,
            // one fatal fault would short-circuit the later ones and leave their stage prefixes
            // without an option.
            mayAllBeHarmless = addFault(p) && mayAllBeHarmless;
        }
        if (!mayAllBeHarmless) {
            // Waits until the loop is over, because a fault may itself insert 0, as "inband" does
            // for byte 0, before or after the fatal one.
            p.outcomes.erase(0);
        }
        p.script = script();
        return p;
    }

  private:
    // Both ends are included, and `low` must not exceed `high`. The standard library chooses how
    // engine output maps to the range, so another library may draw another plan from the same
    // seed.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string number(int low, int high) { return std::to_string(pick(low, high)); }
    // Draws an int and narrows it, since the standard does not define `uniform_int_distribution`
    // for `uint8_t`.
    uint8_t anyByte() { return static_cast<uint8_t>(pick(0, 255)); }

    // Adds one fault to `p` with the exit codes it can cause; returns false when the fault
    // always ends the run short of a success.
    bool addFault(RunPlan& p) {
        const std::set<int> handshake = {13, 15, 16, 18};
        auto with = [&p](std::initializer_list<int> codes) { p.outcomes.insert(codes); };
        auto withHandshake = [&] { p.outcomes.insert(handshake.begin(), handshake.end()); };
        auto option = [&p](const std::string& text) { p.modemOptions += text; };
        // Numbers 0 to 30 have their own case and 31 falls to `default`. A new case 31 needs a
        // higher bound as well, or `default` is never reached.
        switch (pick(0, 31)) {
            case 0:
                option("noack");
                withHandshake();
                return false;
            case 1:
                option("ack=" + std::to_string(anyByte()));
                withHandshake();
                return true;
            case 2:
                option("flood=" + number(1, 6000));
                withHandshake();
                return true;
            case 3:
                option("noecho");
                withHandshake();
                return false;
            case 4:
                option("echo=" + std::to_string(anyByte()));
                withHandshake();
                // The random byte may equal `SyncByte`, the one echo that `syncEchoed()` accepts,
                // so success stays possible.
                return true;
            case 5:
                option("echodelay=" + number(0, 12000));
                withHandshake();
                return true;
            case 6:
                option("country=" + std::to_string(anyByte()));
                withHandshake();
                return true;
            case 7:
                option("platform=" + std::to_string(anyByte()));
                withHandshake();
                return true;
            case 8:
                // `handshake()` demands a zero reserved byte: of the three values only 0 can pass.
                option("reserved=" + number(0, 2));
                withHandshake();
                return true;
            case 9:
                option("idbytes=" + number(0, 4));
                withHandshake();
                return true;
            case 10:
                // In the second stage an XON or XOFF there is flow control: the next report
                // then stands first, and the modem's gap report (26) may come second.
                option("erase1=" + std::to_string(anyByte()));
                with({13, 26});
                return true;
            case 11: {
                const uint8_t v = anyByte();
                option("erase2=" + std::to_string(v));
                with({eraseExit(v), 13, 26});
                // Only 22 keeps success possible. A drawn 20 adds the exit code of
                // `kForeignModemStatus` and rules out 0.
                return v == kErasedByte;
            }
            case 12:
                option("noerase");
                with({13, 26});
                return false;
            case 13: {
                const uint8_t v = anyByte();
                option("inband=" + std::to_string(v) + "@" + number(0, 330000) +
                       ",inbanddelay=" + number(0, 3000));
                // Mid-stream it ends the stream; after the stream it is taken as the verdict.
                with({13, 32, v, verdictExit(v)});
                return true;
            }
            case 14:
                option("xoffhold=" + number(0, 7000));
                with({13});
                return true;
            case 15: {
                if (pick(0, 1) == 0) {
                    option("verdict=none");
                    with({13});
                    return false;
                }
                // A modem that claims success for a flash it has not judged would defeat the
                // soak's check of the flash; every other verdict is fair.
                auto v = static_cast<uint8_t>(pick(0, 254));
                // Closes the gap at 20 without a second draw: 19 stays 19, 20 becomes 21 and 254
                // becomes 255, so the other 255 bytes stay equally likely.
                v = static_cast<uint8_t>(v >= kSuccessByte ? v + 1 : v);
                option("verdict=" + std::to_string(v));
                with({verdictExit(v), 13});
                return false;
            }
            case 16:
                option("flashrate=" + number(500, 40000));
                with({13, 26});
                return true;
            case 17:
                option("norestart");
                with({13, 15});
                return false;
            case 18:
                option("biterrors=" + std::to_string(pick(1, 40)) + "e-6,seed=" + number(1, 999));
                // Overrides the whole set, even when another fault has removed 0: `soakOne` then
                // asks only `isNotADownloadOutcome`.
                p.anyOutcome = true;
                return true;
            case 19:
                option("verifytime=" + number(0, 7000));
                with({13});
                return true;
            case 20:
                option("restartdelay=" + number(0, 3000));
                withHandshake();
                return true;
            case 21:
                option("erasetime=" + number(0, 5000));
                with({13});
                return true;
            case 22:
                option("gap=" + number(50, 3000));
                with({13, 26});
                return true;
            case 23: {
                const int buffer = pick(16, 4096);
                // Keeps low water < high water <= buffer. Starting at 2 leaves the low mark a
                // valid range: a high mark of 2 allows 0 or 1.
                const int high = pick(2, buffer);
                option("rxbuffer=" + std::to_string(buffer) + ",highwater=" + std::to_string(high) +
                       ",lowwater=" + number(0, high - 1));
                with({13, 26});
                return true;
            }
            case 24:
                option("ackdelay=" + number(0, 12000));
                withHandshake();
                return true;
            case 25:
                option("iddelay=" + number(0, 12000));
                withHandshake();
                return true;
            case 26:
                option("erasedelay=" + number(0, 3000));
                with({13});
                return true;
            case 27:
                option("giveup=" + number(100, 20000));
                withHandshake();
                return true;
            case 28:
                option("bootdelay=" + number(0, 5000));
                // Adds no code, so a run with this fault alone must still exit with 0.
                return true;
            case 29:
                option("silence");
                with({15});
                return false;
            case 30:
                option("spare=" + std::to_string(anyByte()));
                withHandshake();
                return true;
            default: {
                const char* const modes[] = {"script=normal", "script=slow", "script=silent",
                                             "script=endless"};
                option(std::string(modes[pick(0, 3)]) + ",answerdelay=" + number(0, 1500) +
                       ",talkfor=" + number(0, 10000) + ",talkgap=" + number(20, 500));
                return true;
            }
        }
    }

    // No script, or a few lines of commands, noise and control characters.
    std::string script() {
        if (pick(0, 2) == 0) {
            return "";
        }
        const char* const pieces[] = {"ATZ", "AT&F", "ATE1", "ATI4", "AT+GMR", "\r",    "\x1a",
                                      "\t",  "\x13", "\x11", "~",    "AT",     "ATS0=0"};
        std::string text;
        const int lines = pick(0, 12);
        for (int i = 0; i < lines; ++i) {
            const int parts = pick(0, 4);
            for (int j = 0; j < parts; ++j) {
                // The bound follows the size of the list, less one because `pick` includes its
                // upper end.
                text += pieces[pick(0, static_cast<int>(std::size(pieces)) - 1)];
            }
            if (pick(0, 9) == 0) {
                text += std::string(static_cast<size_t>(pick(70, 200)), 'x');
            }
            text += pick(0, 1) == 0 ? "\r\n" : "\n";
        }
        // Zero lines become a lone newline, because `soakOne` takes an empty string to mean that
        // no tvk.cfg is written.
        return text.empty() ? "\n" : text;
    }

    // Every draw advances this engine, so adding, removing or reordering one changes what follows
    // it, and known seeds then give other plans.
    std::mt19937_64 random_;
};

}  // namespace

RunPlan planRun(uint64_t seed, uint64_t index) {
    // A fresh `Planner` for each call makes a plan independent of the runs drawn before it, so the
    // number of worker processes does not change it.
    return Planner(seed, index).plan();
}

}  // namespace soak

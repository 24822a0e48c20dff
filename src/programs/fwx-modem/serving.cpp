#include "serving.h"

#include <signal.h>

#include <cstdint>
#include <cstdio>

#include "machines/host/posix/served_line.h"
#include "platform/shared.h"

namespace modem {

namespace {

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

// What the foreground looks at once a stop is asked for: the machine, and the side of the
// line that faces the other process.
pc::Machine* servedMachine = nullptr;
const host::LineBridge* servedSide = nullptr;

// The foreground of the machine: idle until stopped, so that the machine sleeps in poll()
// between the modem's events. A stop that comes just after the other process ended (a test's,
// once fwx has exited) must not lose what it wrote last: the modem goes on until its host
// side has been quiet for a few character times, for at most a second.
Shared<uint8_t> idleLoad{0};
int serve(int, char**) {
    while (stopRequested == 0) {
        idleLoad.load();
    }
    constexpr pc::Picos kQuiet = 20 * pc::kPicosPerMilli;
    constexpr pc::Picos kAtMost = pc::kPicosPerSecond;
    const pc::Picos asked = servedMachine->now();
    pc::Picos quietSince = asked;
    while (servedMachine->now() - asked < kAtMost) {
        const pc::Picos now = servedMachine->now();
        if (!host::hostSideQuiet(*servedSide)) {
            quietSince = now;
        } else if (now - quietSince >= kQuiet) {
            break;
        }
        idleLoad.load();
    }
    return 0;
}

}  // namespace

void serveUntilStopped(pc::Machine& machine, const host::LineBridge& hostSide,
                       const std::string& served) {
    struct sigaction stop {};
    stop.sa_handler = requestStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    std::printf("fwx-modem: serving %s\n", served.c_str());
    std::fflush(stdout);
    servedMachine = &machine;
    servedSide = &hostSide;
    machine.run(serve, {"fwx-modem"});
    servedSide = nullptr;
    servedMachine = nullptr;
}

}  // namespace modem

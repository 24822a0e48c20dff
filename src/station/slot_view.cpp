#include "station/slot_view.h"

namespace station {

bool isRunning(Phase phase) {
    return phase == Phase::Settling || phase == Phase::Starting || phase == Phase::Loader ||
           phase == Phase::ModemCode || phase == Phase::Script || phase == Phase::Retrying;
}

bool isOutcome(Phase phase) {
    return phase == Phase::Ok || phase == Phase::Failed || phase == Phase::Gone ||
           phase == Phase::Cut || phase == Phase::NotFlashed;
}

const char* phaseWord(Phase phase) {
    switch (phase) {
        case Phase::Waiting:
            return "waiting";
        case Phase::Settling:
            return "plugged in";
        case Phase::Starting:
            return "starting";
        case Phase::Loader:
            return "loader";
        case Phase::ModemCode:
            return "modem code";
        case Phase::Script:
            return "script";
        case Phase::Retrying:
            return "retrying";
        case Phase::Ok:
            return "OK";
        case Phase::Failed:
            return "FAILED";
        case Phase::Gone:
            return "gone";
        case Phase::Cut:
            return "cut";
        case Phase::NotFlashed:
            return "not flashed";
    }
    return "?";
}

}  // namespace station

#include "station/plain_log.h"

#include "station/view_layout.h"

namespace station {

std::string phasePhrase(const SlotLine& line) {
    const std::string detail = line.note.empty() ? "" : ": " + line.note;
    switch (line.phase) {
        case Phase::Waiting:
            return "waiting for a unit" + detail;
        case Phase::Settling:
            return "unit plugged in";
        case Phase::Starting:
            return "waking the modem";
        case Phase::Loader:
            return "flashing the loader";
        case Phase::ModemCode:
            return "flashing the modem code";
        case Phase::Script:
            return "playing the script";
        case Phase::Retrying:
            return "retrying" + detail;
        case Phase::Ok:
            return "OK in " + clockText(line.elapsed);
        case Phase::Failed:
            return "FAILED" + detail;
        case Phase::Gone:
            return "gone mid-download" + detail;
        case Phase::Cut:
            return "cut" + detail;
        case Phase::NotFlashed:
            return "not flashed";
    }
    return "";
}

void PlainLog::update(const ViewTotals& totals, const std::vector<SlotLine>& slots, double,
                      const std::string& timeOfDay) {
    shown_.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        const SlotLine& slot = slots[i];
        SlotLine& before = shown_[i];
        const bool first = before.name.empty();
        if (!first && before.phase == slot.phase && before.note == slot.note) {
            continue;
        }
        before = slot;
        // A slot that waits from the start has nothing to say yet.
        if (first && slot.phase == Phase::Waiting && slot.note.empty()) {
            continue;
        }
        write_(timeOfDay + " " + printable(slot.name) + " " + printable(slot.device) + ": " +
               printable(phasePhrase(slot)) + "\n");
    }
    if (totals.message != message_) {
        message_ = totals.message;
        if (!message_.empty()) {
            write_(timeOfDay + " " + printable(message_) + "\n");
        }
    }
}

}  // namespace station

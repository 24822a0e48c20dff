#include "machines/host/clock_waitables.h"

#include <algorithm>

namespace host {

void ClockWaitables::add(HostWaitable* waitable) {
    waitables_.push_back(waitable);
}

void ClockWaitables::remove(HostWaitable* waitable) {
    waitables_.erase(std::remove(waitables_.begin(), waitables_.end(), waitable), waitables_.end());
}

pc::Picos ClockWaitables::lead() const {
    if (leads_.empty()) {
        return pc::kPicosPerMilli;
    }
    pc::Picos least = leads_.front().second;
    for (const auto& [owner, lead] : leads_) {
        least = std::min(least, lead);
    }
    return least;
}

void ClockWaitables::setLead(const void* owner, pc::Picos lead) {
    leads_.erase(std::remove_if(leads_.begin(), leads_.end(),
                                [owner](const auto& entry) { return entry.first == owner; }),
                 leads_.end());
    if (lead > 0) {
        leads_.emplace_back(owner, lead);
    }
}

}  // namespace host

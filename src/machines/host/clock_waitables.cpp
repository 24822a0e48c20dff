/*
 * Keeps one lead per owner and works out the least again at each change, so that lead() only reads
 * a field.
 */
#include "machines/host/clock_waitables.h"

#include <algorithm>

namespace host {

void ClockWaitables::add(HostWaitable* waitable) {
    waitables_.push_back(waitable);
}

void ClockWaitables::remove(HostWaitable* waitable) {
    waitables_.erase(std::remove(waitables_.begin(), waitables_.end(), waitable), waitables_.end());
}

void ClockWaitables::setLead(const void* owner, pc::Picos lead) {
    leads_.erase(std::remove_if(leads_.begin(), leads_.end(),
                                [owner](const auto& entry) { return entry.first == owner; }),
                 leads_.end());
    if (lead > 0) {
        leads_.emplace_back(owner, lead);
    }
    // Starts from an entry, not from 1 ms: if every owner allows 3 ms or more, the least is above
    // the default.
    least_ = leads_.empty() ? pc::kPicosPerMilli : leads_.front().second;
    for (const auto& entry : leads_) {
        least_ = std::min(least_, entry.second);
    }
}

}  // namespace host

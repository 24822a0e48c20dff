/*
 * Keeps the ranges in mapping order and rebuilds the low-port table after each change, so that
 * table and search agree.
 */
#include "machines/pc/port_bus.h"

#include <algorithm>

namespace pc {

void PortBus::map(uint16_t base, uint16_t count, PortDevice* device) {
    ranges_.push_back(Range{base, count, device});
    fillTable();
}

void PortBus::unmap(PortDevice* device) {
    // Drops all ranges of the device; a port it answered falls to the next range holding it, if
    // any.
    ranges_.erase(std::remove_if(ranges_.begin(), ranges_.end(),
                                 [device](const Range& r) { return r.device == device; }),
                  ranges_.end());
    fillTable();
}

void PortBus::fillTable() {
    for (uint16_t port = 0; port < kTabled; ++port) {
        table_[port] = search(port);
    }
}

PortBus::Mapped PortBus::search(uint16_t port) const {
    // Where ranges overlap, the one mapped first answers.
    for (const Range& range : ranges_) {
        if (port >= range.base && port - range.base < range.count) {
            return Mapped{range.device, range.base};
        }
    }
    return Mapped{};
}

}  // namespace pc

// The PC's I/O bus: which device answers at each port address. The addresses of the PC's own
// range (the ISA cards' 0x000-0x3FF) are looked up in a table, the others in the ranges as
// they were mapped. An access is raw: no boundary, no waiting; a port with nothing behind it
// reads 0xFF and drops what is written.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machines/pc/machine_fwd.h"

namespace pc {

class PortBus {
  public:
    void map(uint16_t base, uint16_t count, PortDevice* device);
    void unmap(PortDevice* device);

    uint8_t read(uint16_t port) const {
        const Mapped mapped = at(port);
        return mapped.device == nullptr
                   ? 0xFF
                   : mapped.device->portRead(static_cast<uint16_t>(port - mapped.base));
    }
    void write(uint16_t port, uint8_t value) const {
        const Mapped mapped = at(port);
        if (mapped.device != nullptr) {
            mapped.device->portWrite(static_cast<uint16_t>(port - mapped.base), value);
        }
    }

  private:
    struct Range {
        uint16_t base;
        uint16_t count;
        PortDevice* device;
    };
    // The device that answers at a port and the base of its range; no device: none.
    struct Mapped {
        PortDevice* device = nullptr;
        uint16_t base = 0;
    };
    static constexpr uint16_t kTabled = 0x400;
    Mapped at(uint16_t port) const { return port < kTabled ? table_[port] : search(port); }
    // The first range that holds `port`.
    Mapped search(uint16_t port) const;
    void fillTable();

    std::vector<Range> ranges_;
    std::array<Mapped, kTabled> table_ = {};
};

}  // namespace pc

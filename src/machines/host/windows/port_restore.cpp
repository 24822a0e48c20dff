/*
 * Keeps a fixed table of open ports with their earlier settings, which the run fills and empties
 * and an exit writes back to the devices; one lock covers each access because the restore can come
 * from another thread.
 */
#include "machines/host/windows/port_restore.h"

#include <mutex>

namespace host {
namespace {

struct RememberedPort {
    // Null marks a free slot, so the slot of a forgotten port can be used again.
    HANDLE port = nullptr;
    DCB settings{};
};

constexpr int kPorts = 8;
RememberedPort remembered[kPorts];
std::mutex rememberedLock;

}  // namespace

void rememberPortForExit(HANDLE port, const DCB& settings) {
    const std::lock_guard<std::mutex> hold(rememberedLock);
    for (RememberedPort& slot : remembered) {
        if (slot.port == nullptr) {
            slot = RememberedPort{port, settings};
            return;
        }
    }
}

void forgetPortForExit(HANDLE port) {
    const std::lock_guard<std::mutex> hold(rememberedLock);
    for (RememberedPort& slot : remembered) {
        if (slot.port == port) {
            slot = RememberedPort{};
        }
    }
}

void restorePortsForExit() {
    const std::lock_guard<std::mutex> hold(rememberedLock);
    for (RememberedPort& slot : remembered) {
        if (slot.port != nullptr) {
            SetCommState(slot.port, &slot.settings);
        }
    }
}

}  // namespace host

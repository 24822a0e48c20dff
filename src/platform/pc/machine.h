// The PC model: one CPU interrupt flag, the vector table, the master 8259, the timer tick, the
// keyboard controller with the BIOS keyboard handler and type-ahead buffer, the text screen,
// DOS services, and one clock with one scheduler of device events. The program runs on it
// through the free procedures of platform/platform.h; devices plug into it through the
// interfaces below.
//
// Principles of operation:
// - One thread. An interrupt is a synchronous call of the handler in the vector table, taken
//   at an instruction boundary (a port access, a platform call, a load or store of a Shared
//   value) when the interrupt flag is set and the 8259 has an unmasked request of higher
//   priority than any in service. Handlers run with the flag clear and never nest.
// - Devices never wait. A register access changes state and, where something takes time,
//   arms an EventTimer; the scheduler fires timers in time order at boundaries.
// - Virtual time: each boundary costs `quantum`; when the foreground has passed `idleLimit`
//   boundaries in a row without a store, output, port write or interrupt, nothing can change
//   before the next event, and the clock jumps to it. The same inputs give the same bytes at
//   the same times.
// - Real time: the clock follows the host's monotonic clock; when the foreground is idle the
//   machine blocks in poll() on the registered host descriptors until the next event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/time.h"
#include "platform/platform.h"

namespace pc {

class Machine;
class ConsoleBackend;

// A timed callback owned by a device. Arming an armed timer moves it.
class EventTimer {
public:
    EventTimer(Machine& machine, std::function<void()> fire);
    ~EventTimer();
    EventTimer(const EventTimer&) = delete;
    EventTimer& operator=(const EventTimer&) = delete;

    // Fires at `when` (at once at the next boundary when `when` has passed).
    void arm(Picos when);
    void cancel();
    bool armed() const { return armed_; }
    Picos when() const { return when_; }

private:
    friend class Machine;
    Machine& machine_;
    std::function<void()> fire_;
    Picos when_ = 0;
    bool armed_ = false;
};

// Something on the I/O bus: a range of port addresses decoded by one device.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t portRead(uint16_t offset) = 0;
    virtual void portWrite(uint16_t offset, uint8_t value) = 0;
};

// A host file descriptor the machine waits on in real time (a tty, the terminal).
class HostWaitable {
public:
    virtual ~HostWaitable() = default;
    virtual int hostFd() const = 0;
    // The poll() events wanted now (POLLIN, POLLOUT); 0 to be left out of this wait.
    virtual short hostEvents() const = 0;
    // Called with what poll() reported.
    virtual void hostReady(short revents) = 0;
};

// The master 8259 as the PC BIOS leaves it: ICW done, edge-triggered, vector base 8,
// non-specific EOI at port 0x20, mask register at port 0x21.
class Pic8259 : public PortDevice {
public:
    explicit Pic8259(Machine& machine);
    // An interrupt line. A rising edge (false to true) sets the request bit; holding it high
    // raises nothing more, and lowering it does not withdraw a request already latched.
    void setLine(uint8_t irq, bool level);
    uint8_t imr() const { return imr_; }
    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    // The IRQ to deliver now (unmasked request of higher priority than any in service), or -1.
    int deliverable() const;
    // Moves the request to in-service and returns the vector number.
    uint8_t acknowledge(uint8_t irq);
    uint8_t portRead(uint16_t offset) override;
    void portWrite(uint16_t offset, uint8_t value) override;
    // Counts of non-specific EOIs received, and of those that found nothing in service.
    uint32_t eoiCount() const { return eoiCount_; }

private:
    Machine& machine_;
    uint8_t imr_;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t lines_ = 0;
    uint8_t readIsr_ = 0;  // OCW3 selection
    uint32_t eoiCount_ = 0;
};

enum class ClockMode : uint8_t { Virtual, Real };

struct MachineConfig {
    ClockMode clock = ClockMode::Virtual;
    // CPU time of one boundary in virtual time: 0.5 us, a few instructions of an AT.
    Picos quantum = 500 * kPicosPerNano;
    uint32_t idleLimit = 64;
    // The 8259 mask register as DOS leaves it: timer, keyboard, cascade and floppy open.
    uint8_t initialImr = 0xB8;
    // The folder that text files are opened in; empty means the process's current directory.
    std::string workingDirectory;
};

class Machine {
public:
    Machine(MachineConfig config, std::unique_ptr<ConsoleBackend> console);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the platform procedures talk to: the one inside run().
    static Machine& current();

    // Runs the program's entry point on this machine and returns the DOS exit code (the low
    // 8 bits of the program's result or exit code), with standard output flushed.
    int run(int (*entry)(int, char**), int argc, char** argv);
    int run(int (*entry)(int, char**), const std::vector<std::string>& args);

    // Clock and scheduler.
    Picos now() const;
    const MachineConfig& config() const { return config_; }
    // Runs due events and takes interrupts; the machine's own slow path at a boundary.
    void boundarySlowPath(bool store);
    // Lets virtual time run to `until` outside the program (tests, the simulator driving
    // itself): events fire, interrupts are taken when the flag is set.
    void advanceTo(Picos until);
    // Blocks the foreground until the next event or host readiness; used by platform calls
    // that wait (read a key).
    void idleWait();

    // Ports.
    void mapPorts(uint16_t base, uint16_t count, PortDevice* device);
    void unmapPorts(PortDevice* device);
    uint8_t ioRead(uint16_t port);
    void ioWrite(uint16_t port, uint8_t value);

    // CPU.
    bool interruptFlag() const { return interruptFlag_; }
    void setInterruptFlag(bool on);
    InterruptHandler vector(uint8_t number) const { return vectors_[number]; }
    void setVector(uint8_t number, InterruptHandler handler);
    // Enters a handler as the CPU does: flag saved and cleared, restored on return.
    void callHandler(InterruptHandler handler);
    bool inHandler() const { return handlerDepth_ > 0; }

    Pic8259& pic() { return pic_; }
    ConsoleBackend& console() { return *console_; }

    // Host descriptors to wait on in real time.
    void addWaitable(HostWaitable* waitable);
    void removeWaitable(HostWaitable* waitable);

    // Something the program did that only a test can see, recorded for it: a reboot request
    // (Ctrl-Alt-Del reaching the BIOS), a break seen by DOS.
    uint32_t rebootRequests() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    friend class EventTimer;
    void timerArmed(EventTimer* timer);
    void timerCancelled(EventTimer* timer);
    void recomputeInterruptReady();

    MachineConfig config_;
    std::unique_ptr<ConsoleBackend> console_;
    Pic8259 pic_;
    bool interruptFlag_ = true;
    int handlerDepth_ = 0;
    InterruptHandler vectors_[256] = {};
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc

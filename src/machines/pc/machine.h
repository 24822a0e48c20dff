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
//   boundaries in a row without a store, output, port access or interrupt, nothing can change
//   before the next event, and the clock jumps to it. A foreground seen polling in a loop (the
//   same values loaded in the same order, over and over) gets there sooner: the boundaries it
//   would pass before the next event or the idle limit are counted in whole turns of its loop
//   without being run, so that it goes on from the same place in its loop at the same time as
//   if it had passed them. The same inputs give the same bytes at the same times.
// - Real time: the clock follows the host's clock, which the host layer supplies with a
//   waiter (RealTimeSource); when the foreground is idle the machine waits there until the
//   next event, and the host's attachments can end the wait early. The machine itself makes
//   no host call.
// - Calling order: devices are wired (mapPorts, EventTimers) before run() or from inside it;
//   the machine must outlive every device that refers to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machines/firmware/dos_break.h"
#include "machines/pc/fast_path.h"
#include "machines/pc/machine_fwd.h"
#include "machines/pc/pic8259.h"
#include "machines/pc/port_bus.h"
#include "machines/pc/real_time.h"
#include "machines/pc/time.h"
#include "platform/platform.h"
#include "platform/shared.h"

namespace pc {

class ConsoleBackend;
class SystemTimer;
class KeyboardController;
struct BiosData;
class Dos;
class Screen;
class StandardOutput;
class TextFiles;

// A timed callback owned by a device. Arming an armed timer moves it. The callback runs at a
// boundary (or inside advanceTo / idleWait) and must not wait.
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
    // Of timers due at the same time the first armed fires first: the count of arms from
    // disarmed when this one was, kept while it is moved.
    uint64_t order_ = 0;
    // The machine's armed timers in the order they fire.
    EventTimer* previous_ = nullptr;
    EventTimer* next_ = nullptr;
    bool armed_ = false;
};

enum class ClockMode : uint8_t { Virtual, Real };

struct MachineConfig {
    ClockMode clock = ClockMode::Virtual;
    // CPU time of one boundary in virtual time: 0.5 us, a few instructions of an AT.
    Picos quantum = 500 * kPicosPerNano;
    uint32_t idleLimit = 64;
    // Real time: how far the clock may fall behind the wall clock before it jumps ahead.
    // Within it an event the host woke late for still fires at its own time, so the next
    // character starts where the last one ended. A PC's own clock keeps 1 ms: time the host
    // took from it is lost, and its UART never sends faster than the line after a stall. A
    // machine that plays the far end of a line (the standalone modem) keeps more, so that
    // what the line brought while the host ran something else is taken in at the times it
    // came, with its own events between, as the modem on a wire would have.
    Picos realLag = kPicosPerMilli;
    // The 8259 mask register as DOS leaves it: timer, keyboard, cascade and floppy open.
    uint8_t initialImr = 0xB8;
    // The folder that text files are opened in; empty means the process's current directory.
    std::string workingDirectory;
};

// The DOS exit code of a program ended by Ctrl-C or Ctrl-Break (its hook returned 0, or it
// had none).
inline constexpr int kBreakExitCode = firmware::kBreakExitCode;

// The longest the machine lets devices finish after the program: two characters at the
// slowest divisor a byte can load (255, some 452 bit/s) take 44 ms, so a second
// only ever cuts short a device that never finishes.
inline constexpr Picos kFinishingBound = kPicosPerSecond;

class Machine {
  public:
    // A machine in real time needs `realTime` (or setRealTime) before it runs; in virtual time
    // it is optional and only looked at once a tick for host input.
    Machine(MachineConfig config, std::unique_ptr<ConsoleBackend> console,
            std::unique_ptr<RealTimeSource> realTime = nullptr);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the platform procedures talk to: the one inside run() or advanceTo().
    // Aborts the process when there is none (a platform call outside any machine).
    static Machine& current() {
        if (current_ == nullptr) {
            noMachine();
        }
        return *current_;
    }
    // The current machine, or nullptr.
    static Machine* currentOrNull() { return current_; }

    // Runs the program's entry point on this machine and returns the DOS exit code (the low
    // 8 bits of the program's result or of its programExit code), with standard output
    // flushed and the console stopped. Before that, time runs on (with interrupts off, for at
    // most kFinishingBound) until no finishing device is busy, and each is told the run ended.
    int run(int (*entry)(int, char**), int argc, char** argv);
    // The same with the arguments as strings; args[0] is the program's name.
    int run(int (*entry)(int, char**), const std::vector<std::string>& args);

    // Clock and scheduler.
    Picos now() const {
        // The current machine is always an active one.
        if (current_ == this) {
            if (!firing_ && handlerDepth_ == 0) {
                // A foreground that reads the clock may be waiting for a time rather than for
                // an event: the loop it polls in is looked for only in what it loads from here
                // on.
                boundary::forgetTrail();
            }
            return boundary::fastPath.now;
        }
        return now_;
    }
    // In real time the host's clock, which now() follows within its lead and lag; in virtual
    // time now(). What comes from the host cannot have come earlier than this.
    Picos hostNow();
    const MachineConfig& config() const { return config_; }
    // When the next armed event timer is due; kNever when none is armed.
    Picos nextEventDue() const { return nextDue(); }
    // Lets time run to `until` outside the program (tests, the simulator driving itself):
    // events fire in order, interrupts are taken when the flag is set. In virtual time the
    // clock is `until` afterwards; in real time this waits for the host clock.
    void advanceTo(Picos until);
    // Lets the foreground wait for the next event or host readiness, then runs what came
    // due; used by platform calls that wait (read a key). Virtual time jumps to the event.
    void idleWait();
    // Fires the events that are due and takes the interrupts that can be taken now, without
    // advancing the clock.
    void runPending();

    // Ports, on the machine's I/O bus.
    void mapPorts(uint16_t base, uint16_t count, PortDevice* device) {
        bus_.map(base, count, device);
    }
    void unmapPorts(PortDevice* device) { bus_.unmap(device); }
    // Raw bus accesses (no boundary); a port with nothing behind it reads 0xFF.
    uint8_t ioRead(uint16_t port) { return bus_.read(port); }
    void ioWrite(uint16_t port, uint8_t value) { bus_.write(port, value); }

    // CPU.
    bool interruptFlag() const { return interruptFlag_; }
    void setInterruptFlag(bool on);
    InterruptHandler vector(uint8_t number) const { return vectors_[number]; }
    void setVector(uint8_t number, InterruptHandler handler);
    // Enters a handler as the CPU does: flag saved and cleared, restored on return. A null
    // handler returns at once.
    void callHandler(InterruptHandler handler);
    bool inHandler() const { return handlerDepth_ > 0; }
    // Interrupts taken from the 8259 since reset.
    uint64_t interruptsTaken() const { return interruptsTaken_; }

    Pic8259& pic() { return pic_; }
    ConsoleBackend& console() { return *console_; }
    SystemTimer& timer() { return *timer_; }
    KeyboardController& keyboard() { return *keyboard_; }
    BiosData& bios() { return *bios_; }
    Dos& dos() { return *dos_; }
    Screen& screen() { return *screen_; }
    StandardOutput& standardOutput() { return *stdout_; }
    TextFiles& textFiles() { return *files_; }

    // The host's clock and waiter; null until one is given. Replacing it while the machine
    // runs in real time is not supported.
    RealTimeSource* realTime() { return realTime_.get(); }
    void setRealTime(std::unique_ptr<RealTimeSource> realTime);
    // A timer tick has fallen (the system timer says so after raising IRQ 0). The host's
    // attachments take what has come without waiting, unless the machine has waited for them
    // since the tick before.
    void tickFell();

    // Devices that run() lets finish when the program has ended.
    void addFinishing(FinishingDevice* device);
    void removeFinishing(FinishingDevice* device);
    // Lets time run until no finishing device is busy, or for kFinishingBound, then tells each
    // that the run has ended.
    void finishDevices();

    // Times the foreground was idle in real time and the machine blocked until the next event.
    uint64_t hostWaits() const { return hostWaits_; }

    // A reboot request (Ctrl-Alt-Del reaching the BIOS keyboard handler); nothing reboots.
    uint32_t rebootRequests() const;

    // Called by the 8259 after every change of IMR, IRR or ISR.
    void recomputeInterruptReady() {
        if (current_ == this) {
            FastPathLimits::setInterruptReady(interruptFlag_ && pic_.deliverable() >= 0);
        }
    }

  private:
    friend class EventTimer;
    friend void boundary::slowPath(bool store);
    // Runs due events and takes interrupts; the machine's own slow path at a boundary.
    inline void boundarySlowPath(bool store);
    [[noreturn]] static void noMachine();
    // Puts an armed timer into the queue at its place, or takes it out.
    inline void enqueue(EventTimer* timer);
    inline void dequeue(EventTimer* timer);
    // The armed timer that fires next (nullptr for none), and when it is due.
    void setFirstTimer(EventTimer* timer) {
        firstTimer_ = timer;
        nextDue_ = timer == nullptr ? kNever : timer->when_;
    }
    void activate();
    void deactivate();
    // The checks that find nothing to do, which most calls end with, are inline; the work is
    // done out of line.
    Picos nextDue() const { return nextDue_; }
    void updateDue() {
        // While events fire, the timers they arm and cancel are looked at once, when the last
        // has fired. Mostly the next event is still the one the limit was worked out for.
        if (!firing_ && current_ == this &&
            (nextDue() != limitDue_ || limitStale_ || config_.clock == ClockMode::Real)) {
            setDue();
        }
    }
    void setDue();
    // Sets the clock at this boundary; the count that the next event is due at is worked out
    // afresh.
    void setClock(Picos time) {
        if (time != boundary::fastPath.now) {
            boundary::fastPath.now = time;
            limitStale_ = true;
        }
    }
    void fireDue() {
        if (!firing_ && nextDue_ <= boundary::fastPath.now) {
            fireDueTimers();
        }
    }
    void fireDueTimers();
    void takeInterrupts() {
        // The readiness follows every change of the flag and of the 8259 while this machine
        // runs: without it there is nothing to take.
        if (current_ != this || FastPathLimits::interruptReady()) {
            takeReadyInterrupts();
        }
    }
    void takeReadyInterrupts();
    // The idle run starts again: after a store, an interrupt, or when the machine is entered.
    static void restartIdleRun() { FastPathLimits::restartIdleRun(); }
    // How many idle boundaries the slow path first looks for a loop at.
    uint32_t firstIdleCheck() const;
    // The number of boundaries in one turn of the loop the trail shows the foreground in, or
    // 0 when it shows none.
    uint32_t loopPeriod() const;
    // At an idle check: counts the turns of a loop the foreground polls in up to where the
    // slow path would next act, and acts there.
    void skipPollingLoop();
    void syncRealClock();
    // Reads the host's clock and keeps the reading in hostSeen_.
    Picos hostClock();
    // Waits at most `timeout` in the real-time source, if there is one.
    void waitForHost(Picos timeout);

    static Machine* current_;  // the machine inside run() or advanceTo(), or nullptr
    MachineConfig config_;
    std::unique_ptr<ConsoleBackend> console_;
    Pic8259 pic_;
    bool interruptFlag_ = true;
    int handlerDepth_ = 0;
    bool firing_ = false;
    uint64_t interruptsTaken_ = 0;
    uint64_t hostWaits_ = 0;
    InterruptHandler vectors_[256] = {};
    PortBus bus_;
    EventTimer* firstTimer_ = nullptr;     // the armed timers, in the order they fire
    Picos nextDue_ = kNever;               // when the first of them is due; kNever for none
    uint64_t timerArms_ = 0;               // arms of disarmed timers so far
    mutable uint32_t lastLoopPeriod_ = 0;  // the period of the polling loop seen last
    // The due time that the fast path's time limit was worked out for, and whether the clock
    // has been set since.
    Picos limitDue_ = kNever;
    bool limitStale_ = true;
    std::vector<FinishingDevice*> finishing_;
    std::unique_ptr<RealTimeSource> realTime_;
    Picos now_ = 0;       // the clock while the machine is not the active one
    Picos hostSeen_ = 0;  // real time: the last reading of hostClock()
    uint32_t slowPathsSinceClockRead_ = 0;
    Picos nextHostLook_ = 0;            // real time, catching up: when the host is looked at next
    uint64_t hostWaitsAtLastLook_ = 0;  // hostWaits_ at the last tick
    Machine* previous_ = nullptr;
    int activeDepth_ = 0;
    std::unique_ptr<BiosData> bios_;
    std::unique_ptr<SystemTimer> timer_;
    std::unique_ptr<KeyboardController> keyboard_;
    std::unique_ptr<Dos> dos_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<StandardOutput> stdout_;
    std::unique_ptr<TextFiles> files_;
};

}  // namespace pc

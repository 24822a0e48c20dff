// The timer tick in virtual time: exact tick times, the BIOS handler's chain to vector 0x1C,
// and the idle jump that keeps a waiting program cheap and deterministic.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machines/pc/bios.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "platform/pc_hardware.h"
#include "platform/platform.h"
#include "platform/shared.h"
#include "support/pc_rig.h"

namespace {

Shared<uint16_t> countdown{0};
std::vector<pc::Picos> tickTimes;

void recordingTickHook() {
    tickTimes.push_back(pc::Machine::current().now());
    const uint16_t left = countdown.load();
    if (left != 0) {
        countdown.store(static_cast<uint16_t>(left - 1));
    }
}

// Hooks the tick, waits for `ticks` ticks in a busy loop on the countdown, unhooks.
int waitTicks(uint16_t ticks) {
    const InterruptHandler previous = vectorRead(vectors::kUserTick);
    interruptsDisable();
    vectorWrite(vectors::kUserTick, recordingTickHook);
    interruptsEnable();
    countdown.store(ticks);
    while (countdown.load() != 0) {
    }
    interruptsDisable();
    vectorWrite(vectors::kUserTick, previous);
    interruptsEnable();
    return 0;
}

std::vector<pc::Picos> runWait(uint16_t ticks) {
    static uint16_t wanted;
    wanted = ticks;
    tickTimes.clear();
    PcRig rig;
    rig.run([](int, char**) { return waitTicks(wanted); });
    return tickTimes;
}

TEST(TimerTick, falls_at_the_exact_tick_times_through_vector_0x1c) {
    const std::vector<pc::Picos> times = runWait(19);
    ASSERT_EQ(times.size(), 19u);
    const pc::Picos quantum = pc::MachineConfig{}.quantum;
    for (size_t i = 0; i < times.size(); ++i) {
        const pc::Picos tick = pc::tickTime(static_cast<int64_t>(i) + 1);
        EXPECT_GE(times[i], tick) << i;
        EXPECT_LT(times[i], tick + 10 * quantum) << i;
    }
    // 18 ticks fit in one second, the 19th does not.
    EXPECT_LT(times[17], pc::kPicosPerSecond);
    EXPECT_GT(times[18], pc::kPicosPerSecond);
}

TEST(TimerTick, bios_counts_eighteen_ticks_within_the_first_second) {
    static pc::Picos eighteenthSeenAt;
    PcRig rig;
    rig.run([](int, char**) {
        while (pc::Machine::current().bios().tickCount < 18) {
            (void)countdown.load();
        }
        eighteenthSeenAt = pc::Machine::current().now();
        return 0;
    });
    EXPECT_EQ(rig.machine().bios().tickCount, 18u);
    EXPECT_GE(eighteenthSeenAt, pc::tickTime(18));
    EXPECT_LT(eighteenthSeenAt, pc::kPicosPerSecond);
    EXPECT_EQ(rig.machine().pic().isr(), 0);
    EXPECT_EQ(rig.machine().pic().strayEoiCount(), 0u);
}

TEST(TimerTick, idle_waits_jump_the_clock_and_give_the_same_times_every_run) {
    // Ten minutes of ticks would be 1.2 billion boundaries without the jump.
    const std::vector<pc::Picos> first = runWait(10'920);
    const std::vector<pc::Picos> second = runWait(10'920);
    ASSERT_EQ(first.size(), 10'920u);
    EXPECT_EQ(first, second);
}

TEST(TimerTick, advance_to_runs_ticks_outside_a_program) {
    PcRig rig;
    rig.machine().advanceTo(pc::tickTime(5));
    EXPECT_EQ(rig.machine().bios().tickCount, 5u);
    EXPECT_GE(rig.now(), pc::tickTime(5));
    EXPECT_LT(rig.now(), pc::tickTime(6));
}

}  // namespace

namespace {

TEST(RealTime, a_busy_wait_on_ticks_blocks_in_the_host_between_events) {
    tickTimes.clear();
    PcRigOptions options;
    options.config.clock = pc::ClockMode::Real;
    PcRig rig(options);
    rig.run([](int, char**) { return waitTicks(2); });
    ASSERT_EQ(tickTimes.size(), 2u);
    EXPECT_GE(tickTimes[1], pc::tickTime(2));
    EXPECT_GE(rig.now(), pc::tickTime(2));
    // Two tick periods of spinning would be millions of boundaries; blocking takes a handful
    // of waits, each ended by a due event.
    EXPECT_GT(rig.machine().hostWaits(), 0u);
    EXPECT_LT(rig.machine().hostWaits(), 1000u);
}

}  // namespace

namespace {

// A host clock that moves only when the machine reads it (by a microsecond of CPU time) or
// waits (by the whole wait), so that real-time scheduling can be checked exactly.
class ScriptedHostTime : public pc::RealTimeSource {
  public:
    pc::Picos now() override {
        clock += pc::kPicosPerMicro;
        return clock;
    }
    void waitFor(pc::Picos timeout) override {
        if (timeout > 0) {
            clock += timeout;
            ++waits;
        }
    }
    pc::Picos clock = 0;
    uint32_t waits = 0;
};

ScriptedHostTime* scriptedHost = nullptr;
std::vector<pc::Picos> hostAtTicks;

void hostRecordingTickHook() {
    hostAtTicks.push_back(scriptedHost->clock);
    recordingTickHook();
}

TEST(RealTime, events_fire_at_their_own_times_within_a_millisecond_of_the_host_clock) {
    tickTimes.clear();
    hostAtTicks.clear();
    auto host = std::make_unique<ScriptedHostTime>();
    scriptedHost = host.get();
    pc::MachineConfig config;
    config.clock = pc::ClockMode::Real;
    pc::Machine machine(config, std::make_unique<pc::CapturedConsole>(), std::move(host));
    machine.run(
        [](int, char**) {
            const InterruptHandler previous = vectorRead(vectors::kUserTick);
            vectorWrite(vectors::kUserTick, hostRecordingTickHook);
            countdown.store(3);
            while (countdown.load() != 0) {
            }
            vectorWrite(vectors::kUserTick, previous);
            return 0;
        },
        {"wait"});
    ASSERT_EQ(tickTimes.size(), 3u);
    for (size_t i = 0; i < tickTimes.size(); ++i) {
        const pc::Picos tick = pc::tickTime(static_cast<int64_t>(i) + 1);
        EXPECT_GE(tickTimes[i], tick) << i;
        EXPECT_LT(tickTimes[i], tick + pc::kPicosPerMicro) << i;
        // Neither ahead of the host clock nor behind it by more than the 1 ms lead.
        EXPECT_GE(hostAtTicks[i], tick - pc::kPicosPerMilli) << i;
        EXPECT_LE(hostAtTicks[i], tick + pc::kPicosPerMilli) << i;
    }
    // The spin between ticks is one wait in the host each.
    EXPECT_EQ(machine.hostWaits(), scriptedHost->waits);
    EXPECT_LE(machine.hostWaits(), 3u);
    scriptedHost = nullptr;
}

}  // namespace

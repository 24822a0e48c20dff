// When the program ends, the machine lets its devices finish what the program handed them, as
// a real UART goes on sending after the program has exited, for a bounded time.
#include <gtest/gtest.h>

#include "support/link_rig.h"

namespace {

using uart::Register;

TEST(EndOfRun, the_uart_sends_its_holding_and_shift_register_after_the_program_ends) {
    LinkRig rig;  // the peer listens at 57,600 bit/s
    pc::Picos ended = 0;
    rig.run([&] {
        rig.out(Register::LineControl, uart::lcr::kDlab | uart::lcr::k8N1);
        rig.out(Register::Data, 2);
        rig.out(Register::InterruptEnable, 0);
        rig.out(Register::LineControl, uart::lcr::k8N1);
        rig.out(Register::Data, 'A');  // straight into the shift register
        rig.out(Register::Data, 'B');  // waits in the holding register
        ended = rig.machine.now();
    });
    EXPECT_EQ(rig.peer.intactBytes(), (std::vector<uint8_t>{'A', 'B'}));
    EXPECT_NE(rig.uart().lsr() & uart::lsr::kTransmitterEmpty, 0);
    // Two characters at 57,600 bit/s, and not much more.
    EXPECT_LT(rig.machine.now() - ended, 2 * 10 * pc::bitTime(2) + pc::kPicosPerMilli);
}

struct NeverDone : pc::FinishingDevice {
    bool finishing() const override { return true; }
};

TEST(EndOfRun, a_device_that_never_finishes_holds_the_end_for_a_bounded_time) {
    LinkRig rig;
    NeverDone device;
    rig.machine.addFinishing(&device);
    pc::Picos ended = 0;
    rig.run([&] { ended = rig.machine.now(); });
    rig.machine.removeFinishing(&device);
    EXPECT_EQ(rig.machine.now() - ended, pc::kFinishingBound);
}

}  // namespace

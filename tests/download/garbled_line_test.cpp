// The download phases against a line that turns to garbage once the modem has accepted: bursts
// of random bytes at random rates, some far longer than RxRing. The chain must end with a
// stream status, never hang and never claim success.
#include <gtest/gtest.h>

#include <random>

#include "download/download.h"
#include "download_rig.h"
#include "machines/pc/machine.h"
#include "modem_double.h"
#include "runrecords/records.h"

namespace download_test {
namespace {

constexpr uint16_t kDivisors[] = {1, 2, 3, 4, 6, 12, 24, 96};

// The phases as the run driver chains them.
int16_t phaseChain() {
    if (phaseFindModem(2, 1) == 1 && phaseSendLoader() == 1 && phaseWaitReset() == 1 &&
        phaseFindModem(4, 2) == 1) {
        phaseSendModemCode();
    }
    return RunStatus;
}

TEST(GarbledLine, random_bytes_at_random_rates_during_the_stream_end_it_with_a_stream_status) {
    for (uint64_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed);
        auto pick = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        DownloadRig rig(kOperatorDivisor, seed % 2 == 0);
        ModemDouble modem(rig);
        HandshakeAnswer answer = goodAnswer();
        answer.afterGo = {21, 22};
        modem.expect(answer);
        // The handshake and the erase reports are over well within 600 ms; the loader takes
        // about a second at 57,600 bit/s. The bursts follow each other, each at its own rate.
        pc::EventTimer garble(rig.machine(), [&] {
            for (int burst = pick(1, 4); burst > 0; --burst) {
                std::vector<uint8_t> bytes(static_cast<size_t>(pick(1, 3000)));
                for (uint8_t& b : bytes) {
                    b = static_cast<uint8_t>(pick(0, 255));
                }
                const uint16_t divisor = kDivisors[pick(0, std::size(kDivisors) - 1)];
                rig.peer().sendAt(rig.now(), bytes, pc::lineSetting8N1(divisor));
            }
        });
        garble.arm(pick(600, 1200) * kMillisecond);

        const int16_t status = rig.run(phaseChain);
        const bool streamStatus = status == ST_NO_RESPONSE || status == ST_UNEXPECTED_BYTE ||
                                  (status >= ST_LINE_CHECKSUM && status <= ST_BAD_VOLTAGE);
        EXPECT_TRUE(streamStatus) << status;
        EXPECT_LT(rig.ticksSinceStart(rig.endedAt()), 400);
    }
}

}  // namespace
}  // namespace download_test

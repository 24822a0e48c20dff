// The simulated modem in download mode: its protocol core, apart from whatever carries its
// bytes.
//
// Principles of operation:
// - The core never waits. A transport hands it each received character with the rate it was
//   received at; the core answers by putting characters on the line and changing its line
//   rate. What it does later it schedules on the machine's event timers, one per concern
//   (transmitter, next step, flow control, gap check, in-band fault, answers, chatter), which
//   the machine fires in time order with its own devices'.
// - The core is its parts, each with its own state and timers: the transmitter with its pacing
//   (transmitter.h), the handshake (handshake.h), the image stream with its flow control
//   (image_stream.h) and command mode (command_mode.h). The core holds the run's state and
//   stage and the one sequence of timed steps that takes the modem from one part to the next.
// - Every delay and threshold comes from Settings; faults are settings too.
//
// A run of the core, stage by stage: it autobauds on the wake sequence, acks at the operator's
// rate, takes the sync byte at 19,200 bit/s and echoes it at 9,600 bit/s, sends its identity at
// the operator's rate, takes the go command for its stage (or the refusal), erases and reports
// 21 and 22, takes the image into a receive buffer that drains into flash at the flash rate
// (XOFF at the high-water mark, XON at the low), checks each record's checksum (24) and the gap
// between bytes (26), and after the end-of-file record judges the flash against the payload
// and sends its verdict (20, else 25). After the loader it restarts into the loader for the
// second stage; after the modem code it takes command lines as a modem with echo does.
#pragma once

#include <cstdint>

#include "machines/pc/machine.h"
#include "modem/clock.h"
#include "modem/command_mode.h"
#include "modem/flash.h"
#include "modem/handshake.h"
#include "modem/image_stream.h"
#include "modem/line_noise.h"
#include "modem/observations.h"
#include "modem/settings.h"
#include "modem/transmitter.h"

namespace modem {

class ModemCore {
  public:
    enum class State : uint8_t {
        WaitWake,     // autobauding, looking for the wake sequence
        Acking,       // wake sequence seen; ack on its way
        WaitSync,     // at 19,200 bit/s
        Echoing,      // sync byte taken; echo and identity on their way
        WaitGo,       // identity sent; go command or refusal expected
        Erasing,      // between the go command and the second erase report
        Receiving,    // the image stream
        Verifying,    // end of file seen; judging the flash
        Restarting,   // deaf until it comes up again
        CommandMode,  // the modem code runs and answers command lines
        Halted,       // silent for good
    };

    // The core's clock and timers are `machine`'s, which must outlive it.
    ModemCore(pc::Machine& machine, const Settings& settings, Transport& transport, Payload loader,
              Payload modemCode);
    ModemCore(const ModemCore&) = delete;
    ModemCore& operator=(const ModemCore&) = delete;

    // Powers the modem on: it waits for the wake sequence of the loader stage.
    void start();
    // Powers the modem on with its modem code already in flash and running, as after a whole
    // download at `rate` bit/s: it takes command lines at once.
    void startInCommandMode(int32_t rate);
    // A character has arrived at `rate`. `framingError`: its stop bit read as a space.
    void receive(uint8_t byte, bool framingError, int32_t rate) {
        take(byte, framingError, [rate] { return rate; });
    }
    // The same for a character sent with `bitTime`, whose rate the image stream has no use
    // for: it is worked out only outside the stream.
    void receiveAtBitTime(uint8_t byte, bool framingError, Picos bitTime) {
        take(byte, framingError, [bitTime] { return pc::rateOf(bitTime); });
    }

    State state() const { return state_; }
    // 0 while the modem waits for the loader, 1 once it runs the loader.
    int stage() const { return stage_; }
    int32_t operatorRate() const { return operatorRate_; }
    const Flash& flash() const { return stream_.flash(); }
    const Observations& seen() const { return seen_; }

  private:
    enum class Step : uint8_t {
        None,
        SendAck,
        ToSyncRate,
        SendEcho,
        SendIdentity,
        GiveUp,
        SendErase1,
        SendErase2,
        SendVerdict,
        Restart,
        Boot,
    };

    const StageProfile& profile() const { return settings_.stage[stage_]; }
    // A character has arrived; `rate()` tells its rate.
    template <typename Rate>
    void take(uint8_t byte, bool framingError, Rate rate) {
        ++seen_.bytesReceived;
        if (state_ == State::Receiving && noise_.quiet()) {
            stream_.receive(byte);
        } else {
            crossNoiseAndTake(byte, framingError, rate());
        }
    }
    // Any other character: it crosses the line's noise and goes where the state says.
    void crossNoiseAndTake(uint8_t byte, bool framingError, int32_t rate);
    void toWaitWake();
    void woke();
    void waitGo(uint8_t byte);
    void runStep(Step step);
    void sendVerdict();
    void failStage(int16_t report);
    void stepTimer();
    void schedule(Step step, Picos when);
    // Schedules `step` at `offset` from the end of the last character now queued.
    void afterTx(Step step, Picos offset);
    void lastCharacterStarted(Picos idleAt);
    Picos now() const { return machine_.now(); }

    pc::Machine& machine_;
    const Settings settings_;
    Observations seen_;

    State state_ = State::WaitWake;
    int stage_ = 0;
    int32_t operatorRate_ = 0;
    int restartStage_ = 0;

    // The parts; each may use those made before it.
    LineNoise noise_;
    Transmitter tx_;
    pc::EventTimer stepTimer_;
    Step step_ = Step::None;
    bool stepAfterTx_ = false;
    Picos afterTxOffset_ = 0;
    Handshake handshake_;
    ImageStream stream_;
    CommandMode command_;
};

// The payloads the build embeds (images/images.h), as the modem judges them.
Payload embeddedLoader();
Payload embeddedModemCode();

}  // namespace modem

// The simulated modem in download mode: its protocol core, apart from whatever carries its
// bytes.
//
// Principles of operation:
// - The core never waits. A transport hands it each received character with the rate it was
//   received at; the core answers by putting characters on the line and changing its line
//   rate. What it does later it schedules on the machine's event timers, one per concern
//   (transmitter, next handshake step, flow control, gap check, in-band fault, answers,
//   chatter), which the machine fires in time order with its own devices'.
// - The core paces its own transmitter: one character at a time, each taking ten bit times,
//   so the transport only ever starts a character now. Rate changes happen only while the
//   transmitter is idle.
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

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machines/pc/machine.h"
#include "machines/pc/time.h"
#include "modem/flash.h"
#include "modem/settings.h"
#include "protocol/protocol.h"

namespace modem {

using pc::Picos;

inline constexpr int32_t kSyncRate = 19'200;
inline constexpr int32_t kEchoRate = 9'600;

// What carries the core's characters. Implementations: the PC model's line, a host tty.
class Transport {
  public:
    virtual ~Transport() = default;
    // Starts one character on the line now, at the rate last set.
    virtual void transmit(uint8_t byte) = 0;
    // Sets the line rate of both directions. It may come while the last character sent is in
    // its stop bit: that character keeps the rate it started with. With `autobaud` the receiver
    // takes each character at the rate it was sent at, as a start-bit measurement does, and reports
    // that rate.
    virtual void setRate(int32_t bitsPerSecond, bool autobaud) = 0;
};

// What the modem received and did, for tests and for the standalone tool's summary.
struct Observations {
    std::vector<int32_t> wakeRates;                // the rate of each wake sequence recognised
    std::vector<int32_t> syncRates;                // the rate each sync byte was taken at
    std::vector<std::vector<uint8_t>> goCommands;  // each go command or refusal byte
    std::vector<uint8_t> streams[2];               // the bytes that arrived in each stage's stream
    uint64_t streamBytes[2] = {0, 0};              // how many arrived, kept or not
    std::vector<bool> flashMatched[2];             // per verdict judged: the flash held the payload
    std::vector<std::string> commandLines;         // command lines after the download, without CR
    uint64_t bytesReceived = 0;                    // every character that arrived, in any state
    uint32_t bitErrors = 0;                        // bits flipped on the line, both directions
    uint32_t bufferOverruns = 0;                   // stream bytes lost to a full receive buffer
    uint32_t xoffsSent = 0;
    uint32_t xonsSent = 0;
    uint32_t transmitOverruns = 0;  // bytes lost to a full transmit buffer
    uint32_t answersDropped = 0;    // command answers lost to a full queue of held answers
};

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
    void receive(uint8_t byte, bool framingError, int32_t rate);

    State state() const { return state_; }
    // 0 while the modem waits for the loader, 1 once it runs the loader.
    int stage() const { return stage_; }
    int32_t operatorRate() const { return operatorRate_; }
    const Flash& flash() const { return flash_; }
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
    void toWaitWake();
    void wakeMatcher(uint8_t byte, int32_t rate);
    void waitSync(uint8_t byte, bool framingError, int32_t rate);
    void waitGo(uint8_t byte);
    void streamByte(uint8_t byte);
    void commandByte(uint8_t byte, int32_t rate);
    void runStep(Step step);
    void failStage(int16_t report);
    void drainBuffer();
    void stepTimer();
    void inbandTimer();
    void flowTimer();
    void gapTimer();
    void answerTimer();
    void talkTimer();

    void send(uint8_t byte);
    void send(const std::string& bytes);
    // Sends `count` junk bytes after what is queued, without holding them in the queue.
    void flood(uint32_t count);
    bool txPending() const { return floodLeft_ > 0 || !txQueue_.empty(); }
    void startNextCharacter();
    Picos txIdleAt() const;
    void setRate(int32_t rate, bool autobaud);
    void schedule(Step step, Picos when);
    // Schedules `step` at `offset` from the end of the last character now queued.
    void afterTx(Step step, Picos offset);
    Picos now() const { return machine_.now(); }
    uint8_t lineNoise(uint8_t byte);
    Picos bitTime() const;

    pc::Machine& machine_;
    const Settings settings_;
    Transport& transport_;
    Payload payloads_[2];

    State state_ = State::WaitWake;
    int stage_ = 0;
    int32_t rate_ = 0;
    bool autobaud_ = true;
    int32_t operatorRate_ = 0;

    // Wake sequence matcher.
    uint8_t wakeMatched_ = 0;
    int32_t wakeRate_ = 0;
    std::vector<uint8_t> goBytes_;

    // Transmitter.
    std::deque<uint8_t> txQueue_;
    uint32_t floodLeft_ = 0;   // junk bytes still to send
    uint32_t floodAfter_ = 0;  // queued bytes that go before them
    Picos txBusyUntil_ = 0;

    // Timers.
    pc::EventTimer txTimer_;
    pc::EventTimer stepTimer_;
    pc::EventTimer flowTimer_;
    pc::EventTimer gapTimer_;
    pc::EventTimer inbandTimer_;
    pc::EventTimer answerTimer_;
    pc::EventTimer talkTimer_;
    Step step_ = Step::None;
    bool stepAfterTx_ = false;
    Picos afterTxOffset_ = 0;

    // Stream.
    Flash flash_;
    Flash expected_[2];  // what each stage's payload puts in flash, made when first needed
    bool expectedReady_[2] = {false, false};
    int restartStage_ = 0;
    RecordReader reader_{flash_};
    uint32_t streamCount_ = 0;
    uint32_t bufferLevel_ = 0;
    Picos drainedUntil_ = 0;
    Picos picosPerFlashByte_ = 0;
    bool xoffSent_ = false;
    bool xoffHeld_ = false;
    Picos lastStreamByte_ = 0;

    // Command mode.
    std::string line_;
    std::deque<std::pair<Picos, std::string>> answers_;
    Picos talkUntil_ = 0;
    uint32_t talkIndex_ = 0;
    size_t commandTextKept_ = 0;

    uint64_t noise_;
    Observations seen_;
};

// The payloads the build embeds (images/images.h), as the modem judges them.
Payload embeddedLoader();
Payload embeddedModemCode();

}  // namespace modem

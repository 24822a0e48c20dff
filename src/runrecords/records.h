// The records of the run that every program module reads: the run status, the link settings
// and the run flags. One instance of each for the program, with its load-time values. This
// module sits below every other module of the program, so that the serial link and the
// download protocol read the records without depending on the run control that fills them.
#pragma once

#include <cstdint>

// The status numbers of the run. A status is at once the outcome of a step, the key of the
// message that reports it and the DOS exit code (0 in place of ST_SUCCESS). Status bytes from
// the modem (20 to 22, 24 to 29, verdicts) are stored sign-extended, without translation.
enum StatusNumber : int16_t {
    ST_USER_ABORT = 1,
    ST_PROCEED = 2,
    ST_OK = 3,
    ST_BAD_PARAMETER = 4,
    ST_NOT_HEX = 5,
    ST_SYNTAX_A = 6,
    ST_BAD_BIT_RATE = 7,
    ST_SYNTAX_B = 8,
    ST_BAD_COM_PORT = 9,
    ST_SYNTAX_C = 10,
    ST_BAD_IRQ = 11,
    ST_SYNTAX_I = 12,
    ST_NO_RESPONSE = 13,
    ST_HANDSHAKE_DONE = 14,
    ST_HANDSHAKE_FAILED = 15,
    ST_BAD_PLATFORM = 16,
    ST_BAD_COUNTRY = 18,
    ST_SUCCESS = 20,
    ST_ERASING = 21,
    ST_ERASED = 22,
    ST_CONFIRMED = 23,
    ST_LINE_CHECKSUM = 24,
    ST_BAD_CRC = 25,
    ST_GAP_TIMEOUT = 26,
    ST_ERASE_ERROR = 27,
    ST_WRITE_ERROR = 28,
    ST_BAD_VOLTAGE = 29,
    ST_IMAGE_CORRUPT = 30,
    ST_UNEXPECTED_BYTE = 32,
};

static_assert(sizeof(StatusNumber) == 2 && static_cast<StatusNumber>(-1) < 0,
              "a status is a 16-bit signed number");

// LinkSettings.comPort of a port given by its address and IRQ rather than by number.
inline constexpr uint8_t kCustomComPort = 5;

struct LinkSettingsRecord {
    uint8_t comPort;          // 1 to 4, or kCustomComPort
    uint8_t irq;              // 2, 3, 4, 5 or 7
    uint16_t basePort;        // I/O address of the UART's register 0
    int16_t bitRateHundreds;  // 96, 192, 384, 576 or 1152
    uint8_t divisor;          // 115200 / bit rate
};

struct RunFlagsRecord {
    uint16_t verbose;   // 1: banner, confirmation and progress shown; cleared by /Q
    uint16_t noPrompt;  // 1: the confirmation is skipped; set by /P
};

// The module's run state, one record with its load-time values: the run status ST_PROCEED
// (written by the foreground only); COM2, IRQ 3, 0x2F8, 57600 bit/s (divisor 2); verbose,
// with the question. A value added to the module goes in here, so that runRecordsReset puts
// it back with the rest.
struct RunRecordsState {
    StatusNumber runStatus = ST_PROCEED;
    LinkSettingsRecord linkSettings{2, 3, 0x2F8, 576, 2};
    RunFlagsRecord runFlags{1, 0};
};
extern RunRecordsState RunRecords;

// The names the program reads and writes the records by. Statuses pass as StatusNumber
// wherever the code hands one on; a modem's byte becomes one through statusOfModemByte.
inline StatusNumber& RunStatus = RunRecords.runStatus;
inline LinkSettingsRecord& LinkSettings = RunRecords.linkSettings;
inline RunFlagsRecord& RunFlags = RunRecords.runFlags;

// Whether progress messages, the banner and the confirmation are shown: the one test of
// RunFlags.verbose, which only ever holds 0 or 1.
inline bool runIsVerbose() {
    return RunFlags.verbose != 0;
}

// Puts a fresh RunRecordsState in place: RunStatus, LinkSettings and RunFlags at their
// load-time values.
void runRecordsReset();

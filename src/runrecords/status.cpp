/*
 * Turns a status number into its message and its exit code, and a modem byte into a status.
 * Printing and lookup share one table, indexed by the number itself, so both give the same text
 * for a status. Modem bytes have to pass through statusOfModemByte before they are stored as a
 * status; otherwise one could pass for a number that the program sets itself.
 */
#include "runrecords/status.h"

#include "platform/platform.h"
#include "runrecords/records.h"
#include "runrecords/usage.h"

namespace {

enum class ReportKind : uint8_t {
    Line,       // line output of the text
    Formatted,  // the text as a format with the status number as its one argument
    Unknown,    // the default report
};

// The text is null just where the kind is Unknown; reportStatus and statusMessage put
// kUnknownMessage in its place, so the kind has to be tested before the text is used.
struct CatalogueEntry {
    ReportKind kind;
    const char* text;
};

constexpr int16_t kLastCatalogued = ST_IMAGE_CORRUPT;

// Indexed by the status number, from 0 to the last number with a message of its own.
constexpr CatalogueEntry kCatalogue[] = {
    {ReportKind::Unknown, nullptr},  // 0
    {ReportKind::Line, "Download Aborted by User"},
    {ReportKind::Unknown, nullptr},  // 2: the run is still going
    {ReportKind::Line, " OK"},
    {ReportKind::Formatted, "  ERROR(%02d) Unknown parameter in command line\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Non Hexidecimal number\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Syntax error in /A\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Unsupported bit rate\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Syntax error in /B\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Unsupported COM port\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Syntax error in /C\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Unsupported IRQ number\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Syntax error in /I\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Modem not responding\n"},
    {ReportKind::Line, "  Handshake complete"},
    {ReportKind::Formatted, "  ERROR(%02d) Handshake failed\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Modem platform not compatible with FWX\n"},
    {ReportKind::Unknown, nullptr},  // 17
    {ReportKind::Formatted, "  ERROR(%02d) Modem target country not compatible with FWX\n"},
    {ReportKind::Unknown, nullptr},  // 19
    {ReportKind::Line, "  Modem reports successful download!"},
    {ReportKind::Line, "  Erasing *FLASH* memory"},
    {ReportKind::Line, "  Erasure complete!"},
    {ReportKind::Line, "  Looking for modem"},
    {ReportKind::Formatted, "  ERROR(%02d) Modem reports bad line checksum\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Modem reports bad CRC\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Modem reports inter-gap timeout\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Modem reports block erase error\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Modem reports write error\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Modem reports bad programming voltage\n"},
    {ReportKind::Formatted, "  ERROR(%02d) Modem code is corrupted\nProgram terminated\n"},
};
// Catches a missing or surplus row, but not two rows in the wrong order: position alone ties a
// text to its number, so numbers without a message still need their Unknown row.
static_assert(sizeof(kCatalogue) / sizeof(kCatalogue[0]) == kLastCatalogued + 1,
              "one catalogue entry for every status number from 0 to ST_IMAGE_CORRUPT");

// The 31 is part of the text and not formatted in, so it has to be kept equal to
// kUnknownMessageNumber, which exitCodeFor returns.
constexpr const char* kUnknownMessage = "  ERROR(31) Unknown message encountered\n";
constexpr uint8_t kUnknownMessageNumber = 31;

// Both bounds are needed: a sign-extended modem byte can be negative (0xFF is -1), and
// ST_UNEXPECTED_BYTE (32) lies past the last row. Either would index outside the table.
CatalogueEntry entryOf(StatusNumber status) {
    return (status >= 0 && status <= kLastCatalogued)
               ? kCatalogue[status]
               : CatalogueEntry{ReportKind::Unknown, nullptr};
}

}  // namespace

void reportStatus(StatusNumber status) {
    const CatalogueEntry entry = entryOf(status);
    switch (entry.kind) {
        case ReportKind::Line:
            stdoutLine(entry.text);
            break;
        case ReportKind::Formatted:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            // The compiler cannot check a format taken from a table, so each Formatted text must
            // hold exactly one conversion, for an int. Status 7 prints ERROR(07).
            stdoutFormat(entry.text, static_cast<int>(status));
#pragma GCC diagnostic pop
            break;
        case ReportKind::Unknown:
            stdoutLine(kUnknownMessage);
            break;
    }
    if (status == ST_USER_ABORT) {
        printUsage();
    }
}

uint8_t statusMessage(StatusNumber status, const char** text) {
    const CatalogueEntry entry = entryOf(status);
    *text = entry.kind == ReportKind::Unknown ? kUnknownMessage : entry.text;
    return entry.kind == ReportKind::Formatted ? 1 : 0;
}

// Examples: 20 gives 0, 7 gives 7, -1 gives 255, and kForeignModemStatus, which is 0, gives 31.
uint8_t exitCodeFor(StatusNumber status) {
    if (status == ST_SUCCESS) {
        return 0;
    }
    const uint8_t code = static_cast<uint8_t>(status & 0xFF);
    return code == 0 ? kUnknownMessageNumber : code;
}

// The byte is made signed before it is widened, so 0x80 becomes -128. 0x14 stays 20, a success,
// while 0x17 (23) equals ST_CONFIRMED and becomes kForeignModemStatus. A new status number that
// the program sets itself has to be covered by the test below.
StatusNumber statusOfModemByte(uint8_t byte) {
    const auto status = static_cast<StatusNumber>(static_cast<int8_t>(byte));
    const bool programOwn = (status >= ST_USER_ABORT && status < ST_SUCCESS) ||
                            status == ST_CONFIRMED || status == ST_IMAGE_CORRUPT;
    return programOwn ? kForeignModemStatus : status;
}

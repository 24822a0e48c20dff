/*
 * Runs the hexembed tool on pairs of Intel HEX files and checks the generated source or the
 * refusal. Small helpers compose files record by record, and HexembedFiles writes them to a
 * scratch folder and runs the tool there. The refusal cases each pair one bad file with a good one
 * and expect the message to begin with the file and line at fault. A last test runs the payload
 * generator and compares its output with the committed files.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "images/tool_run.h"
#include "support/case_name.h"
#include "support/scratch_folder.h"

namespace {

// One Intel HEX text line with its checksum.
std::string record(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data,
                   int checksumError = 0) {
    // The order is data count, offset high byte, offset low byte, type. The count is taken from
    // the data, so a record with a false count has to be written out by hand.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()),
                                  static_cast<uint8_t>(offset >> 8),
                                  static_cast<uint8_t>(offset & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    int sum = 0;
    for (uint8_t b : bytes) sum += b;
    // Makes all bytes of the record add up to 0 modulo 256. For segment(0x0100) the bytes 02 00 00
    // 02 01 00 add up to 5, which gives FB. A sum that is already 0 gives 0x100, which the cast
    // turns into 0. A non-zero checksumError spoils the result on purpose.
    bytes.push_back(static_cast<uint8_t>(0x100 - sum % 256 + checksumError));
    std::string line = ":";
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
    }
    return line + "\n";
}

// The value is a segment in units of 16 bytes, high byte first, so 0x0100 puts the data that
// follows at address 0x1000.
std::string segment(uint16_t value) {
    return record(0x02, 0, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}
// The count is not limited to 16, since one refusal case needs a record of 17 bytes.
std::string data(uint16_t offset, size_t count) {
    return record(0x00, offset, std::vector<uint8_t>(count, 0xA5));
}
const std::string kStart = record(0x03, 0, {0x01, 0x00, 0x00, 0x00});
const std::string kEnd = ":00000001FF\n";

// A small image that follows every rule: 52 bytes in raw form.
const std::string kGood = segment(0x0100) + data(0, 16) + data(16, 5) + kStart + kEnd;

// A file of full runs of 16-byte records whose raw form passes `limit` bytes; `line` is set to
// the line of the first record that takes it past.
std::string oversized(uint32_t limit, size_t& line) {
    std::string text;
    uint32_t bytes = 0;
    size_t lines = 0;
    line = 0;
    const auto add = [&](const std::string& r, uint32_t size) {
        text += r;
        bytes += size;
        ++lines;
        // Only the first record past the limit sets the line; from then on the loops see a
        // non-zero line and stop.
        if (line == 0 && bytes > limit) line = lines;
    };
    for (uint16_t run = 0; line == 0; ++run) {
        // Segments 0x1000 apart are 65,536 bytes apart, so each run begins where the last one
        // ended. A segment record takes 7 raw bytes and a full data record 21: 5 for count,
        // offset, type and checksum, plus the data. For a limit of 65535, 3120 data records reach
        // 65,527 and the next passes it, so the line is 3122.
        add(segment(static_cast<uint16_t>(0x1000 * run)), 7);
        // The offset is 32 bits wide so that it can reach 0x10000 and end the run; 16 bits would
        // wrap to 0.
        for (uint32_t offset = 0; offset < 0x10000 && line == 0; offset += 16) {
            add(data(static_cast<uint16_t>(offset), 16), 21);
        }
    }
    return text + kStart + kEnd;
}

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string.
std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class HexembedFiles : public testing::Test {
  protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the tool opens it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    ToolRun embed(const std::string& loader, const std::string& modemCode) {
        return runTool(std::string(FWX_HEXEMBED) + " '" + write("loader.hex", loader) + "' '" +
                       write("modemcode.hex", modemCode) + "' '" + output() + "'");
    }
    std::string output() const { return dir_ + "/images.cpp"; }
    fwxtest::ScratchFolder folder_{"hexembed"};
    // Initialised from folder_, which must therefore be declared first.
    const std::string dir_ = folder_.path();
};

TEST_F(HexembedFiles, accepts_a_small_image_with_either_line_end_and_cuts_it_evenly) {
    std::string crlf;
    // Turns each line end into CR LF, so one run covers both forms: the loader keeps LF and the
    // modem code has CR LF.
    for (char c : kGood) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const ToolRun run = embed(kGood, crlf);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string source = readAll(output());
    // The records of kGood take 7, 21, 10, 9 and 5 raw bytes, 52 in all. Six blocks of 8 leave 4
    // over, which go one each to the first four.
    EXPECT_NE(source.find("{9, 9, 9, 9, 8, 8}"), std::string::npos) << "52 bytes in six blocks";
    EXPECT_NE(source.find("{PayloadStoreData.loaderBytes, 52}"), std::string::npos);
    EXPECT_NE(source.find("LoaderImage = PayloadStoreData.loader"), std::string::npos);
    EXPECT_NE(source.find("expectedModemCodeCrc = PayloadStoreData.expectedCrc"),
              std::string::npos);
}

struct Refusal {
    const char* name;
    bool inLoader;  // which of the two files is the bad one
    std::string text;
    // The line the message must name, counted from 1.
    size_t line;
    const char* says;
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

// HexembedFiles is already a testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class HexembedRefuses : public HexembedFiles, public testing::WithParamInterface<Refusal> {};

TEST_P(HexembedRefuses, a_bad_file_naming_its_file_and_line) {
    const Refusal& bad = GetParam();
    // The other file is always kGood, so the refusal can only come from the bad one.
    const ToolRun run = bad.inLoader ? embed(bad.text, kGood) : embed(kGood, bad.text);
    const std::string where = dir_ + (bad.inLoader ? "/loader.hex:" : "/modemcode.hex:") +
                              std::to_string(bad.line) + ": ";
    EXPECT_EQ(run.exitCode, 1);
    // Finding `where` at position 0 means the output begins with it, with nothing printed earlier.
    EXPECT_EQ(run.output.rfind(where, 0), 0u) << run.output;
    EXPECT_NE(run.output.find(bad.says), std::string::npos) << run.output;
    EXPECT_FALSE(std::ifstream(output()).good()) << "nothing is written for a refused file";
}

// oversized() fills in these two while the strings below are initialised, so each text and its
// line number come from the same call. The strings use kStart and kEnd and must stay below them in
// the file.
size_t loaderTooLargeLine = 0;
size_t modemCodeTooLargeLine = 0;
const std::string loaderTooLarge = oversized(65535, loaderTooLargeLine);
const std::string modemCodeTooLarge = oversized(6 * 65535, modemCodeTooLargeLine);

INSTANTIATE_TEST_SUITE_P(
    Hexembed, HexembedRefuses,
    testing::Values(
        Refusal{"BadChecksum", false,
                segment(0x0100) + record(0x00, 0, std::vector<uint8_t>(16, 1), 1) + kStart + kEnd,
                2, "bad checksum"},
        Refusal{"NotHexDigits", false, segment(0x0100) + ":10000000XY\n" + kStart + kEnd, 2,
                "not a hexadecimal digit"},
        Refusal{"NoColon", true, "020000020100FB\n" + kStart + kEnd, 1, "starts with ':'"},
        Refusal{"LengthDisagrees", false, segment(0x0100) + ":1000000000FF\n" + kStart + kEnd, 2,
                "record length says 16 data bytes, the line holds 1"},
        Refusal{"FirstRecordIsData", false, data(0, 16) + kStart + kEnd, 1,
                "first record must be an extended segment address record"},
        Refusal{"RunOffOffsetZero", false, segment(0x0100) + data(0x10, 16) + kStart + kEnd, 2,
                "must start at offset 0x0000"},
        Refusal{"FullRecordOffSixteen", false,
                segment(0x0100) + data(0, 16) + data(0x18, 16) + kStart + kEnd, 3,
                "not a multiple of 16"},
        Refusal{"DataAfterShortRecord", true,
                segment(0x0100) + data(0, 8) + data(0x10, 16) + kStart + kEnd, 3,
                "follows a short data record"},
        Refusal{"SeventeenDataBytes", false, segment(0x0100) + data(0, 17) + kStart + kEnd, 2,
                "data records carry 1 to 16"},
        Refusal{"AddressesDescend", false,
                segment(0x0200) + data(0, 16) + segment(0x0100) + data(0, 16) + kStart + kEnd, 4,
                "below the end of the data before it"},
        Refusal{"LinearAddressRecord", false,
                segment(0x0100) + record(0x04, 0, {0x00, 0x01}) + kStart + kEnd, 2,
                "record type 0x04 does not occur"},
        Refusal{"EndWithoutStart", false, segment(0x0100) + data(0, 16) + kEnd, 3,
                "must follow the start segment address record"},
        Refusal{"DataAfterStart", false, segment(0x0100) + kStart + data(0, 16) + kEnd, 3,
                "must be followed by the end of file record"},
        Refusal{"RecordAfterEnd", false, kGood + segment(0x0200), 6,
                "after the end of file record"},
        Refusal{"NoEnd", true, segment(0x0100) + data(0, 16), 3, "ends without"},
        Refusal{"LoaderPastOneBlock", true, loaderTooLarge, loaderTooLargeLine,
                "grows past 65,535 bytes"},
        Refusal{"ModemCodePastSixBlocks", false, modemCodeTooLarge, modemCodeTooLargeLine,
                "grows past 393,210 bytes"}),
    fwxtest::caseName);

// The as-built payload, and the short one that the real-time tests stream.
TEST_F(HexembedFiles, payload_generator_reproduces_the_committed_payloads) {
    const std::string loader = dir_ + "/loader.hex";
    const std::string modemCode = dir_ + "/modemcode.hex";
    // Naming the pair type in the first entry fixes the type of the list, so the second can be
    // plain braces. The space after --short separates it from the path that follows. Both passes
    // write to the same two files.
    for (const auto& [flag, folder] :
         {std::pair<std::string, std::string>{"", "payload"}, {"--short ", "tests/payload"}}) {
        SCOPED_TRACE(folder);
        const ToolRun run = runTool(std::string(FWX_PAYLOADGEN) + " " + flag + "'" + loader +
                                    "' '" + modemCode + "'");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string committed = std::string(FWX_SOURCE_DIR) + "/" + folder;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print the contents of both files on
        // a mismatch.
        EXPECT_TRUE(readAll(loader) == readAll(committed + "/loader.hex"));
        EXPECT_TRUE(readAll(modemCode) == readAll(committed + "/modemcode.hex"));
    }
}

}  // namespace

#include "hexfile.h"

#include <cstdio>
#include <optional>

#include "common/shown_text.h"
#include "input_file.h"

namespace {

enum class RecordType : uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
};

constexpr uint32_t kFullData = 16;
constexpr uint32_t kSegmentSize = 0x10000;

// One decoded line, refilled by decodeLine for each record. After a successful decode, length
// equals data.size(), so a check on length also covers indexing into data.
struct Record {
    uint8_t length;
    uint16_t offset;
    uint8_t type;
    std::vector<uint8_t> data;
};

// Pads with zeros to at least `digits` digits: 5 with 2 digits gives 0x05.
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Turns one text line into a record; returns the problem, or nothing when the line is sound.
std::optional<std::string> decodeLine(const std::string& line, std::vector<uint8_t>& raw,
                                      Record& record) {
    if (line.empty() || line[0] != ':') {
        return "not an Intel HEX record (a record line starts with ':')";
    }
    // Past the colon the digits must pair up, or the loop below would read line[i + 1] beyond the
    // last digit.
    if ((line.size() - 1) % 2 != 0) {
        return "not an Intel HEX record (odd number of hexadecimal digits)";
    }
    raw.clear();
    for (size_t i = 1; i < line.size(); i += 2) {
        const int high = digitValue(line[i]);
        const int low = digitValue(line[i + 1]);
        if (high < 0 || low < 0) {
            // Columns count from 1 and i from 0, so the pair's high digit is in column i + 1 and
            // its low digit in i + 2.
            return "not an Intel HEX record (not a hexadecimal digit in column " +
                   std::to_string(high < 0 ? i + 1 : i + 2) + ")";
        }
        raw.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    // The least a record has is length, two offset bytes, type and checksum. This must pass before
    // raw[0] to raw[3] are used.
    if (raw.size() < 5) {
        return "not an Intel HEX record (shorter than 5 bytes)";
    }
    if (raw.size() != raw[0] + 5u) {
        return "record length says " + std::to_string(raw[0]) + " data bytes, the line holds " +
               std::to_string(raw.size() - 5);
    }
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < raw.size(); ++i) {
        sum = static_cast<uint8_t>(sum + raw[i]);
    }
    // The checksum brings the sum of all bytes to 0 modulo 256. For the end of file record 00 00
    // 00 01 the sum is 1 and the checksum 0xFF; a sum of 0 gives 0x100, which the cast turns into
    // 0.
    const uint8_t expected = static_cast<uint8_t>(0x100 - sum);
    if (raw.back() != expected) {
        return "bad checksum " + hex(raw.back(), 2) + ", the record's bytes need " +
               hex(expected, 2);
    }
    record.length = raw[0];
    record.offset = static_cast<uint16_t>(raw[1] << 8 | raw[2]);
    record.type = raw[3];
    record.data.assign(raw.begin() + 4, raw.end() - 1);
    return std::nullopt;
}

// The rules, checked one record at a time in file order.
class RuleCheck {
  public:
    // Returns the rule the record breaks, or nothing.
    std::optional<std::string> next(const Record& r) {
        if (ended_) {
            return "record after the end of file record";
        }
        // Checks the records whose length is fixed. It has to run before their data is indexed, as
        // the segment case does.
        const auto fixedShape = [&](uint8_t length,
                                    const char* name) -> std::optional<std::string> {
            if (r.length != length || r.offset != 0) {
                return std::string(name) + " record must carry " + std::to_string(length) +
                       " data bytes at offset 0x0000";
            }
            return std::nullopt;
        };
        if (started_ && r.type != static_cast<uint8_t>(RecordType::EndOfFile)) {
            return "the start segment address record must be followed by the end of file record";
        }
        // The enum has a fixed underlying type, so any byte may be cast to it; types not listed
        // fall through to the refusal after the switch.
        switch (static_cast<RecordType>(r.type)) {
            case RecordType::ExtendedSegmentAddress:
                if (auto problem = fixedShape(2, "an extended segment address")) {
                    return problem;
                }
                // A segment counts 16-byte paragraphs: 0x1000 gives base 0x10000. The run's state
                // starts afresh here, but dataEnd_ is kept, so that addresses must ascend across
                // runs as well.
                segmentBase_ = static_cast<uint32_t>(r.data[0] << 8 | r.data[1]) * 16;
                runData_ = 0;
                runShort_ = false;
                seenSegment_ = true;
                return std::nullopt;
            case RecordType::Data:
                return data(r);
            case RecordType::StartSegmentAddress:
                if (!seenSegment_) {
                    return firstRecordRule();
                }
                if (auto problem = fixedShape(4, "the start segment address")) {
                    return problem;
                }
                started_ = true;
                return std::nullopt;
            case RecordType::EndOfFile:
                if (auto problem = fixedShape(0, "the end of file")) {
                    return problem;
                }
                if (!started_) {
                    return "the end of file record must follow the start segment address record";
                }
                ended_ = true;
                return std::nullopt;
        }
        return "record type " + hex(r.type, 2) + " does not occur in payload images";
    }

    bool ended() const { return ended_; }

  private:
    static std::string firstRecordRule() {
        return "the first record must be an extended segment address record";
    }

    std::optional<std::string> data(const Record& r) {
        if (!seenSegment_) {
            return firstRecordRule();
        }
        if (r.length == 0 || r.length > kFullData) {
            return "data record carries " + std::to_string(r.length) +
                   " bytes; data records carry 1 to 16";
        }
        // Only the first record of a run is held to offset 0. Later ones may leave gaps, as long
        // as the addresses ascend.
        if (runData_ == 0 && r.offset != 0) {
            return "a run of data must start at offset 0x0000, this one starts at " +
                   hex(r.offset, 4);
        }
        if (runShort_) {
            return "data record follows a short data record of the same run";
        }
        if (r.length == kFullData && r.offset % kFullData != 0) {
            return "16-byte data record at offset " + hex(r.offset, 4) + ", not a multiple of 16";
        }
        // Ending exactly at the segment's end is allowed: 0xFFF0 + 16 is 0x10000 and passes, while
        // 0xFFFC + 8 is 0x10004 and does not.
        if (r.offset + uint32_t{r.length} > kSegmentSize) {
            return "data record runs past the end of its 64 KB segment";
        }
        const uint32_t address = segmentBase_ + r.offset;
        // dataEnd_ is one past the last byte, so a record may start right at it: 16 bytes at
        // 0x10000 let the next begin at 0x10010.
        if (anyData_ && address < dataEnd_) {
            return "load address " + hex(address, 5) + " is below the end of the data before it, " +
                   hex(dataEnd_, 5);
        }
        anyData_ = true;
        dataEnd_ = address + r.length;
        ++runData_;
        runShort_ = r.length < kFullData;
        return std::nullopt;
    }

    bool seenSegment_ = false;
    bool runShort_ = false;
    bool anyData_ = false;
    bool started_ = false;
    bool ended_ = false;
    uint32_t runData_ = 0;
    uint32_t segmentBase_ = 0;
    uint32_t dataEnd_ = 0;
};

}  // namespace

size_t hexTextBound(uint32_t maxBytes) {
    return size_t{maxBytes} * 2 + (size_t{maxBytes} / 5 + 1) * 3;
}

fwx::Result<HexImage> parseHexText(const std::string& name, const std::string& text,
                                   uint32_t maxBytes) {
    const std::string shownName = fwx::shown(name);
    const auto fail = [&](size_t line, const std::string& what) {
        return fwx::Failure{shownName + ":" + std::to_string(line) + ": " + what, 1, 0};
    };
    HexImage image;
    RuleCheck rules;
    std::string line;
    std::vector<uint8_t> raw;
    Record record{};
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        line.assign(text, start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (auto problem = decodeLine(line, raw, record)) {
            return fail(number, *problem);
        }
        if (auto problem = rules.next(record)) {
            return fail(number, *problem);
        }
        if (image.bytes.size() + raw.size() > maxBytes) {
            return fail(number, "the image grows past " + withSeparators(maxBytes) +
                                    " bytes, more than its blocks can hold");
        }
        image.bytes.insert(image.bytes.end(), raw.begin(), raw.end());
    }
    if (!rules.ended()) {
        return fail(number + 1,
                    "the file ends without the start segment address record and "
                    "the end of file record");
    }
    return image;
}

fwx::Result<HexImage> readHexImage(const std::string& path, uint32_t maxBytes) {
    fwx::Result<std::string> text =
        readInputFile(path, hexTextBound(maxBytes),
                      "too large for a payload of " + withSeparators(maxBytes) + " bytes");
    if (!text) {
        return text.failure();
    }
    return parseHexText(path, *text, maxBytes);
}

/*
 * Models flash cells in pages and decodes binary Intel HEX records into them. A reader takes bytes
 * singly or in bulk, checks each record's sum, and applies it through Flash::program at the
 * current address base. That base lasts from one record to the next, so records must come in
 * stream order. expectedFlash runs a payload through the same reader, which gives a reference that
 * Flash's comparison can be used against.
 */
#include "modem/flash.h"

#include <algorithm>
#include <cstring>

namespace modem {

namespace {

enum RecordType : uint8_t {
    kData = 0x00,
    kEndOfFile = 0x01,
    kExtendedSegment = 0x02,
    kStartSegment = 0x03,
    kExtendedLinear = 0x04,
    kStartLinear = 0x05,
};

bool isErased(const std::vector<uint8_t>& page) {
    return std::all_of(page.begin(), page.end(), [](uint8_t cell) { return cell == 0xFF; });
}

}  // namespace

// An empty page stands for 4096 cells of 0xFF, which at(), programmed() and the comparison all
// rely on.
void Flash::erase() {
    for (std::vector<uint8_t>& page : pages_) {
        page.clear();  // keeps its storage for the next write
    }
}

void Flash::program(uint32_t address, uint8_t value) {
    if (address >= kSize) {
        return;
    }
    std::vector<uint8_t>& page = pages_[address / kPageBytes];
    if (page.empty()) {
        page.assign(kPageBytes, 0xFF);
    }
    // Programming can only clear bits: 0xF0 written over 0x3C leaves 0x30.
    page[address % kPageBytes] &= value;
}

void Flash::program(uint32_t address, const uint8_t* values, size_t count) {
    // Page by page while in range; the addresses only grow, so the rest is lost past the end.
    while (count > 0 && address < kSize) {
        std::vector<uint8_t>& page = pages_[address / kPageBytes];
        if (page.empty()) {
            page.assign(kPageBytes, 0xFF);
        }
        const uint32_t at = address % kPageBytes;
        // A run stops at the page's end: 5 bytes from 0x1FFE go as 2 into this page and 3 into the
        // next.
        const size_t run = std::min<size_t>(count, kPageBytes - at);
        uint8_t* cells = page.data() + at;
        size_t i = 0;
        // Eight cells at a time give the same result as single ones, since AND works on each bit
        // alone, whatever the byte order. memcpy allows for unaligned addresses.
        for (; i + sizeof(uint64_t) <= run; i += sizeof(uint64_t)) {
            uint64_t cell;
            uint64_t value;
            std::memcpy(&cell, cells + i, sizeof cell);
            std::memcpy(&value, values + i, sizeof value);
            cell &= value;
            std::memcpy(cells + i, &cell, sizeof cell);
        }
        for (; i < run; ++i) {
            cells[i] &= values[i];
        }
        address += static_cast<uint32_t>(run);
        values += run;
        count -= run;
    }
}

uint8_t Flash::at(uint32_t address) const {
    const std::vector<uint8_t>& page = pages_[address / kPageBytes];
    return page.empty() ? uint8_t{0xFF} : page[address % kPageBytes];
}

// A page without cells must equal one filled with 0xFF, which comparing the vectors alone would
// call different.
bool Flash::operator==(const Flash& other) const {
    for (size_t i = 0; i < pages_.size(); ++i) {
        const std::vector<uint8_t>& mine = pages_[i];
        const std::vector<uint8_t>& theirs = other.pages_[i];
        const bool same = mine.empty()     ? isErased(theirs)
                          : theirs.empty() ? isErased(mine)
                                           : mine == theirs;
        if (!same) {
            return false;
        }
    }
    return true;
}

size_t Flash::programmed() const {
    size_t count = 0;
    for (const std::vector<uint8_t>& page : pages_) {
        count += static_cast<size_t>(
            std::count_if(page.begin(), page.end(), [](uint8_t cell) { return cell != 0xFF; }));
    }
    return count;
}

RecordReader::Result RecordReader::feed(const uint8_t* bytes, size_t count) {
    Result last = Result::Incomplete;
    size_t at = 0;
    while (at < count) {
        // The length byte does not count the header or the checksum, so a length of 16 makes 21
        // bytes. The value has meaning only at a record's start, hence the test of position_
        // below.
        const size_t whole = kHeaderBytes + bytes[at] + 1u;
        if (position_ == 0 && count - at >= whole) {
            // The checksum byte is included, so a good record sums to 0 modulo 256: 00 00 00 01 FF
            // adds up to 0x100. The members position_ and sum_ stay at 0 on this path.
            uint8_t sum = 0;
            for (size_t i = 0; i < whole; ++i) {
                sum = static_cast<uint8_t>(sum + bytes[at + i]);
            }
            last = sum != 0 ? Result::BadChecksum : apply(bytes + at);
            at += whole;
        } else {
            // A record that began in an earlier call, or is cut off by the end of this one, goes
            // through record_ byte by byte.
            last = feed(bytes[at++]);
        }
        if (last == Result::BadChecksum || last == Result::BadRecord) {
            break;
        }
    }
    return last;
}

// The flash keeps its contents; only the reader's state is reset.
void RecordReader::restart() {
    position_ = 0;
    checksumAt_ = kHeaderBytes;
    sum_ = 0;
    base_ = 0;
    records_ = 0;
}

// The state is reset before the record is judged, so the next byte starts a new record even after
// a bad one. record_ itself is left intact for apply().
RecordReader::Result RecordReader::complete() {
    const uint8_t sum = sum_;
    position_ = 0;
    checksumAt_ = kHeaderBytes;
    sum_ = 0;
    return sum != 0 ? Result::BadChecksum : apply(record_);
}

RecordReader::Result RecordReader::apply(const uint8_t* record) {
    // Records refused below are counted too, but not those with a bad checksum.
    ++records_;
    const uint8_t length = record[0];
    const uint16_t offset = static_cast<uint16_t>((record[1] << 8) | record[2]);
    const uint8_t* data = record + kHeaderBytes;
    const auto word = [data](size_t at) {
        return static_cast<uint32_t>((data[at] << 8) | data[at + 1]);
    };
    switch (record[3]) {
        // With offset 0xFFFE and length 4, two bytes go to base_ + 0xFFFE and two to base_.
        case kData: {
            // The offset wraps within its segment: what runs past 0xFFFF lands from offset 0.
            const size_t first = std::min<size_t>(length, 0x10000u - offset);
            flash_.program(base_ + offset, data, first);
            if (first < length) {
                flash_.program(base_, data + first, length - first);
            }
            return Result::Record;
        }
        case kEndOfFile:
            return length == 0 ? Result::EndOfFile : Result::BadRecord;
        case kExtendedSegment:
            if (length != 2) {
                return Result::BadRecord;
            }
            // A segment value counts in units of 16 bytes: 0x1000 gives base 0x10000.
            base_ = word(0) << 4;
            return Result::Record;
        case kExtendedLinear:
            if (length != 2) {
                return Result::BadRecord;
            }
            // The value is the upper half of the address: 0x0001 gives base 0x10000. Data at or
            // past kSize is dropped by program().
            base_ = word(0) << 16;
            return Result::Record;
        // Start addresses are checked for length and otherwise ignored, as nothing is executed
        // here.
        case kStartSegment:
        case kStartLinear:
            return length == 4 ? Result::Record : Result::BadRecord;
        default:
            return Result::BadRecord;
    }
}

bool expectedFlash(const Payload& payload, Flash& flash) {
    flash.erase();
    // One reader serves all the blocks, so a record may run across a block boundary.
    RecordReader reader(flash);
    RecordReader::Result last = RecordReader::Result::Incomplete;
    for (size_t b = 0; b < payload.count; ++b) {
        const ImageBlock& block = payload.blocks[b];
        if (block.length == 0) {
            continue;
        }
        last = reader.feed(block.start, block.length);
        if (last == RecordReader::Result::BadChecksum || last == RecordReader::Result::BadRecord) {
            return false;
        }
    }
    // The last byte must complete an end-of-file record; an empty payload or trailing bytes give
    // false.
    return last == RecordReader::Result::EndOfFile;
}

}  // namespace modem

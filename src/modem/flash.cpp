#include "modem/flash.h"

#include <algorithm>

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

constexpr uint16_t kHeaderBytes = 4;

bool isErased(const std::vector<uint8_t>& page) {
    return std::all_of(page.begin(), page.end(), [](uint8_t cell) { return cell == 0xFF; });
}

}  // namespace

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
    page[address % kPageBytes] &= value;
}

uint8_t Flash::at(uint32_t address) const {
    const std::vector<uint8_t>& page = pages_[address / kPageBytes];
    return page.empty() ? uint8_t{0xFF} : page[address % kPageBytes];
}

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

RecordReader::Result RecordReader::feed(uint8_t byte) {
    sum_ = static_cast<uint8_t>(sum_ + byte);
    if (position_ < kHeaderBytes) {
        header_[position_++] = byte;
        return Result::Incomplete;
    }
    const uint16_t length = header_[0];
    if (position_ < kHeaderBytes + length) {
        data_[position_ - kHeaderBytes] = byte;
        ++position_;
        return Result::Incomplete;
    }
    // The checksum byte: the record is complete.
    const Result result = finish();
    position_ = 0;
    sum_ = 0;
    return result;
}

void RecordReader::restart() {
    position_ = 0;
    sum_ = 0;
    base_ = 0;
    records_ = 0;
}

RecordReader::Result RecordReader::finish() {
    if (sum_ != 0) {
        return Result::BadChecksum;
    }
    ++records_;
    const uint8_t length = header_[0];
    const uint16_t offset = static_cast<uint16_t>((header_[1] << 8) | header_[2]);
    const auto word = [this](size_t at) {
        return static_cast<uint32_t>((data_[at] << 8) | data_[at + 1]);
    };
    switch (header_[3]) {
        case kData:
            for (uint16_t i = 0; i < length; ++i) {
                flash_.program(base_ + static_cast<uint16_t>(offset + i), data_[i]);
            }
            return Result::Record;
        case kEndOfFile:
            return length == 0 ? Result::EndOfFile : Result::BadRecord;
        case kExtendedSegment:
            if (length != 2) {
                return Result::BadRecord;
            }
            base_ = word(0) << 4;
            return Result::Record;
        case kExtendedLinear:
            if (length != 2) {
                return Result::BadRecord;
            }
            base_ = word(0) << 16;
            return Result::Record;
        case kStartSegment:
        case kStartLinear:
            return length == 4 ? Result::Record : Result::BadRecord;
        default:
            return Result::BadRecord;
    }
}

bool expectedFlash(const Payload& payload, Flash& flash) {
    flash.erase();
    RecordReader reader(flash);
    RecordReader::Result last = RecordReader::Result::Incomplete;
    for (size_t b = 0; b < payload.count; ++b) {
        const ImageBlock& block = payload.blocks[b];
        for (uint32_t i = 0; i < block.length; ++i) {
            last = reader.feed(block.start[i]);
            if (last == RecordReader::Result::BadChecksum ||
                last == RecordReader::Result::BadRecord) {
                return false;
            }
        }
    }
    return last == RecordReader::Result::EndOfFile;
}

}  // namespace modem

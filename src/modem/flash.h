// The modem's flash and the record reader that writes it.
//
// Records arrive as raw Intel HEX records (length, big-endian load offset, type, data,
// checksum; no colon, no hex text). Data records store at the segment base plus the load
// offset; the offset wraps within its 64 KB segment as Intel HEX defines it. Erased flash
// reads 0xFF and a write can only clear bits, as on a real part, so writing a location twice
// without an erase shows in the verdict. Cells are kept in pages made on the first write to
// them, so that a modem that was never written holds no memory and an erase is cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/images.h"

namespace modem {

class Flash {
  public:
    // 1 MB of segment space plus the 64 KB an offset can reach past its top.
    static constexpr uint32_t kSize = 0x110000;
    static constexpr uint32_t kPageBytes = 0x1000;

    Flash() : pages_(kSize / kPageBytes) {}
    void erase();
    // Programs one byte: the cell keeps the bits that are 0 in either. Out of range is lost.
    void program(uint32_t address, uint8_t value);
    // Programs `count` bytes at consecutive addresses from `address`, as one program of each
    // would.
    void program(uint32_t address, const uint8_t* values, size_t count);
    uint8_t at(uint32_t address) const;
    bool operator==(const Flash& other) const;
    // Bytes that are not erased.
    size_t programmed() const;

  private:
    // A page without cells is erased.
    std::vector<std::vector<uint8_t>> pages_;
};

// Reads a stream of records byte by byte into a flash.
class RecordReader {
  public:
    enum class Result : uint8_t {
        Incomplete,   // the byte was taken; the record is not complete yet
        Record,       // a record was completed and applied
        EndOfFile,    // the end-of-file record was completed
        BadChecksum,  // a record's bytes do not sum to 0
        BadRecord,    // a record of an unknown type or of the wrong length for its type
    };

    explicit RecordReader(Flash& flash) : flash_(flash) {}
    // Takes the next byte of the stream.
    Result feed(uint8_t byte) {
        sum_ = static_cast<uint8_t>(sum_ + byte);
        if (position_ < checksumAt_) {
            if (position_ == 0) {
                checksumAt_ = static_cast<uint16_t>(kHeaderBytes + byte);
            }
            record_[position_++] = byte;
            return Result::Incomplete;
        }
        return complete();
    }
    // Takes the next `count` bytes of the stream in order, as feed does one by one, but stops
    // after a byte that completes a bad record. The result is that of the last byte taken
    // (Incomplete when there are none). A record that lies whole among them is read where it
    // lies.
    Result feed(const uint8_t* bytes, size_t count);
    // Forgets the record in progress and the address base: a new stream begins.
    void restart();
    uint32_t records() const { return records_; }

  private:
    static constexpr uint16_t kHeaderBytes = 4;  // length, offset high, offset low, type

    // The checksum byte has been taken: judges the record and makes ready for the next.
    Result complete();
    // Applies a record whose bytes sum to 0, from its header on.
    Result apply(const uint8_t* record);

    Flash& flash_;
    uint8_t record_[kHeaderBytes + 255] = {};  // the header, then the data
    uint16_t position_ = 0;                    // bytes of the current record taken
    uint16_t checksumAt_ = kHeaderBytes;       // the checksum's position, once the length is in
    uint8_t sum_ = 0;
    uint32_t base_ = 0;  // from extended segment or linear address records
    uint32_t records_ = 0;
};

// A payload as the program holds it: blocks whose concatenation is the record stream.
struct Payload {
    const ImageBlock* blocks = nullptr;
    size_t count = 0;
};

// Writes the payload's records into an erased flash: what the modem must hold after a good
// stage. Returns false when the payload is not a well-formed record stream.
bool expectedFlash(const Payload& payload, Flash& flash);

}  // namespace modem

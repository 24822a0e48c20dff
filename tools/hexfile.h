// Reading a payload file: Intel HEX text turned into the raw record form the modem takes (each
// line's colon and line end dropped, each pair of hexadecimal digits stored as the byte it
// spells), checked against the rules every payload image follows:
//   1. the first record is an extended segment address record, and each run of data starts
//      with one whose segment puts the run's first data record at offset 0;
//   2. data records carry 16 bytes at offsets that are multiples of 16; only a run's last data
//      record carries fewer;
//   3. data records appear in ascending order of load address;
//   4. the image ends with the start segment address record and then the end of file record,
//      and nothing follows;
//   5. every record's checksum holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

struct HexImage {
    std::vector<uint8_t> bytes;  // the records in raw form, back to back
};

// The largest Intel HEX text whose raw form can be `maxBytes` long: each raw byte is two
// digits, and each record of at least five raw bytes adds a colon and a CR LF.
size_t hexTextBound(uint32_t maxBytes);

// Converts `text`, the content of the file `name`. The failure is one line
// "<name>:<line>: <what is wrong>". A text is also refused when its raw form would exceed
// `maxBytes`.
fwx::Result<HexImage> parseHexText(const std::string& name, const std::string& text,
                                   uint32_t maxBytes);

// Reads the file `path` (a regular file no larger than hexTextBound(maxBytes), else refused
// with one line "<path>: <why>") and converts it as parseHexText does.
fwx::Result<HexImage> readHexImage(const std::string& path, uint32_t maxBytes);

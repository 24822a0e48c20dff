// The slots of a station: each a name the operator knows a position of the fixture by ("A1")
// and the serial device behind it ("/dev/serial/by-path/...-port0", "COM3").
//
// Slots are named on the command line, as DEVICE (the slot is then named after the device's
// last part) or NAME=DEVICE, or in a station file of "slot NAME = DEVICE" lines with '#'
// comments, read as every settings file is (common/setting_lines.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"

namespace station {

using fwx::Failure;
using fwx::Result;
using fwx::Status;

struct Slot {
    std::string name;
    std::string device;
    std::string source;  // where it was named: "the command line", or "FILE:LINE"
};

// A slot name: 1 to 16 letters, digits, '.', '_' or '-', so that it fits the view and a file
// name.
inline constexpr size_t kMaxSlotName = 16;
bool isSlotName(const std::string& name);

// A station file names a fixture's slots; anything much larger is not one.
inline constexpr size_t kMaxStationFileBytes = size_t{64} * 1024;

// The slot a command-line word names: NAME=DEVICE, or DEVICE alone. The failure (exit 64) says
// what is wrong with the word.
Result<Slot> slotFromArgument(const std::string& word);

// The slots of the station file `path`, whose whole content is `text`, in file order. The
// failure (exit 64) names the file and the line.
Result<std::vector<Slot>> slotsFromText(const std::string& path, const std::string& text);

// Whether every slot has a name and a device of its own; the failure names the two slots.
// Devices are compared as given (the host compares what they lead to).
Status checkDistinct(const std::vector<Slot>& slots);

// `name` as part of a file name: characters other than letters, digits, '.', '_' and '-' as
// '_'.
std::string fileNamePart(const std::string& name);

}  // namespace station

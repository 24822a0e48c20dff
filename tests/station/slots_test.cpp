/*
 * Checks how slots, each a name with a device, are read from a command-line word or from the text
 * of a station file, and how clashes between them are found. A word yields one slot; a file yields
 * a list in line order, each slot carrying its file and line as source. The check for distinct
 * names and devices then runs over the whole list and quotes those sources. Failures are compared
 * in full, because their wording is what the user sees.
 */
#include "station/slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using station::Slot;

// The slot as "name=device", or "failure: message".
std::string read(const std::string& word) {
    const fwx::Result<Slot> slot = station::slotFromArgument(word);
    return slot ? slot->name + "=" + slot->device : "failure: " + slot.failure().message;
}

// A bare device takes the part after its last slash or backslash as its name, so "/dev/", where
// that part is empty, is refused. In "/dev/odd=name" the text before the '=' holds slashes and is
// not taken for a name, while "A 1" is taken for one and refused for its space. The name
// ABCDEFGHIJKLMNOPQ has 17 letters, one over the limit.
TEST(Slots, a_word_names_a_slot_or_is_its_device) {
    const struct {
        const char* word;
        const char* slot;
    } cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0=/dev/ttyUSB0"},
        {"COM3", "COM3=COM3"},
        {"\\\\.\\COM12", "COM12=\\\\.\\COM12"},
        {"A1=/dev/ttyUSB0", "A1=/dev/ttyUSB0"},
        {"bench-2.left_1=COM4", "bench-2.left_1=COM4"},
        // fwx would read the part before an '=' as a port.
        {"/dev/odd=name",
         "failure: slot /dev/odd=name: a device whose name holds '=' cannot "
         "be given to fwx"},
        {"A1=/dev/odd=name",
         "failure: slot A1: /dev/odd=name: a device whose name holds '=' "
         "cannot be given to fwx"},
        {"A 1=/dev/ttyS0", "failure: slot A 1: a name is 1 to 16 letters, digits, '.', '_' or '-'"},
        {"ABCDEFGHIJKLMNOPQ=/dev/ttyS0",
         "failure: slot ABCDEFGHIJKLMNOPQ: a name is 1 to 16 "
         "letters, digits, '.', '_' or '-'"},
        {"A1=", "failure: slot A1: no device after '='"},
        {"=/dev/ttyS0", "failure: slot : a name is 1 to 16 letters, digits, '.', '_' or '-'"},
        {"/dev/", "failure: slot /dev/: a device, not a folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.word), c.slot) << c.word;
    }
}

TEST(Slots, a_station_file_has_slot_lines_and_comments) {
    const std::string text =
        "\xEF\xBB\xBF# the left fixture\r\n"
        "slot A1 = /dev/serial/by-path/pci-0000:00:14.0-usb-0:1.1:1.0-port0\r\n"
        "\r\n"
        "  slot\tA2=/dev/ttyUSB1  \r\n";
    const fwx::Result<std::vector<Slot>> slots = station::slotsFromText("station.conf", text);
    ASSERT_TRUE(slots) << slots.failure().message;
    ASSERT_EQ(slots->size(), 2u);
    EXPECT_EQ((*slots)[0].name, "A1");
    EXPECT_EQ((*slots)[0].device, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.1:1.0-port0");
    EXPECT_EQ((*slots)[0].source, "station.conf:2");
    EXPECT_EQ((*slots)[1].name, "A2");
    EXPECT_EQ((*slots)[1].device, "/dev/ttyUSB1");
    EXPECT_EQ((*slots)[1].source, "station.conf:4");
}

// The keyword is case-sensitive, and both the name and the '=' are required. The escape byte is
// reported by its hex value, so the message does not pass it on to the terminal.
TEST(Slots, a_line_that_is_no_slot_is_named_by_file_and_line) {
    const struct {
        const char* text;
        const char* failure;
    } cases[] = {
        {"COM1 = /dev/ttyS0\n", "s.conf:1: expected slot NAME = DEVICE"},
        {"# ok\nslot = /dev/ttyS0\n", "s.conf:2: expected slot NAME = DEVICE"},
        {"slot A1 /dev/ttyS0\n", "s.conf:1: expected slot NAME = DEVICE"},
        {"Slot A1 = /dev/ttyS0\n", "s.conf:1: expected slot NAME = DEVICE"},
        {"slot A1 =\n", "s.conf:1: slot A1: no device after '='"},
        {"slot A1 = /dev/a=b\n",
         "s.conf:1: slot A1: a device whose name holds '=' cannot be "
         "given to fwx"},
        {"slot A:1 = /dev/ttyS0\n",
         "s.conf:1: slot A:1: a name is 1 to 16 letters, digits, '.', "
         "'_' or '-'"},
        {"slot A1 = /dev/tty\x1b[2J\n", "s.conf:1: a control byte (0x1B) in the line"},
    };
    for (const auto& c : cases) {
        const fwx::Result<std::vector<Slot>> slots = station::slotsFromText("s.conf", c.text);
        ASSERT_FALSE(slots) << c.text;
        EXPECT_EQ(slots.failure().message, c.failure);
        // Status 64 is also the exit code the station ends with when a setting cannot be used.
        EXPECT_EQ(slots.failure().status, 64);
    }
}

TEST(Slots, each_slot_has_a_name_and_a_device_of_its_own) {
    const std::vector<Slot> named = {{"A1", "/dev/ttyUSB0", "s.conf:1"},
                                     {"A1", "/dev/ttyUSB1", "s.conf:2"}};
    // The devices differ here, so the name alone causes the clash. The message adds where both
    // slots came from.
    EXPECT_EQ(station::checkDistinct(named).failure().message,
              "slot A1 is named twice (s.conf:1 and s.conf:2)");
    // These slots have no source, as when they come from the command line, and the message has no
    // bracketed places.
    const std::vector<Slot> device = {{"A1", "/dev/ttyUSB0", ""}, {"A2", "/dev/ttyUSB0", ""}};
    EXPECT_EQ(station::checkDistinct(device).failure().message,
              "slots A1 and A2 are both /dev/ttyUSB0");
    EXPECT_TRUE(station::checkDistinct({{"A1", "/dev/ttyUSB0", ""}, {"A2", "/dev/ttyUSB1", ""}}));
    // Colons become underscores, while dots and hyphens stay.
    EXPECT_EQ(station::fileNamePart("pci-0000:00:14.0"), "pci-0000_00_14.0");
}

}  // namespace

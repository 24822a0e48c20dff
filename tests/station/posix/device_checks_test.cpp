/*
 * Checks what is learned about a serial device before it is used: whether it exists, is a
 * terminal, is free, which device a path really leads to, and which USB adapter stands behind it.
 * The first test uses real files and a pseudo-terminal, and takes a real lock on it. The second
 * builds a small sysfs tree in a scratch folder and passes that folder as the root, so the result
 * does not depend on the adapters plugged into the machine.
 */
#include "station/posix/device_checks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/unique_fd.h"
#include "machines/host/posix/pty_pair.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(DeviceChecks, a_device_is_there_a_terminal_and_free_or_says_why_not) {
    const fwxtest::ScratchFolder folder("station-devices");
    std::ofstream(folder.file("file")) << "";
    auto pty = host::PtyPair::create(115200);
    ASSERT_TRUE(pty);
    const std::string tty = (*pty)->slavePath();
    fs::create_symlink(tty, folder.file("link"));

    // A missing device is reported by present alone, with an empty problem. The problem text is
    // for something that exists but cannot be used.
    const struct {
        std::string device;
        bool present;
        const char* problem;
    } cases[] = {
        {folder.file("missing"), false, ""},
        {folder.file("missing/below"), false, ""},
        {folder.file("file"), true, "is not a terminal device"},
        {"/dev/null", true, "is not a terminal device"},
        {tty, true, ""},
        {folder.file("link"), true, ""},
    };
    for (const auto& c : cases) {
        const station::DeviceCheck check = station::checkDeviceAt(c.device);
        EXPECT_EQ(check.present, c.present) << c.device;
        EXPECT_EQ(check.problem, c.problem) << c.device;
    }
    // Two names of one device lead to one thing.
    EXPECT_EQ(station::checkDeviceAt(tty).identity,
              station::checkDeviceAt(folder.file("link")).identity);
    EXPECT_NE(station::checkDeviceAt(tty).identity, station::checkDeviceAt("/dev/null").identity);

    // Held by another program's lock, as serial tools take it.
    const fwx::UniqueFd held(::open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(held);
    // flock belongs to the open file description, so this lock conflicts with a separate open even
    // within the same process. That is why the holder reported below is the test's own pid.
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    // The lock was taken through the tty path but is looked up through the symlink. rfind with
    // position 0 tests for a prefix, leaving the rest of the message open.
    EXPECT_EQ(station::checkDeviceAt(folder.file("link"))
                  .problem.rfind("is in use by process " + std::to_string(::getpid()), 0),
              0u);
}

TEST(DeviceChecks, the_usb_serial_number_is_the_adapters_above_its_tty) {
    const fwxtest::ScratchFolder root("station-sysfs");
    // As Linux files a USB serial adapter: the USB device with its vendor and serial, its
    // interface, the port, and the tty class's link to the port's tty.
    const fs::path sys = fs::path(root.path()) / "sys";
    const fs::path usb = sys / "devices/pci0000:00/usb1/1-2";
    fs::create_directories(usb / "1-2:1.0/ttyUSB3/tty/ttyUSB3");
    std::ofstream(usb / "idVendor") << "0403\n";
    std::ofstream(usb / "serial") << "A50285BI\n";
    fs::create_directories(sys / "class/tty");
    fs::create_symlink("../../devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB3/tty/ttyUSB3",
                       sys / "class/tty/ttyUSB3");
    // A relative link resolves from its own folder: three steps up from tty/ttyUSB3 is the
    // interface 1-2:1.0, so the link leads to the port folder. The serial file lies two levels
    // above that.
    fs::create_symlink("../../../ttyUSB3", usb / "1-2:1.0/ttyUSB3/tty/ttyUSB3/device");
    // A port on the board has no USB device above it.
    fs::create_directories(sys / "devices/platform/serial8250/tty/ttyS0");
    fs::create_symlink("../../devices/platform/serial8250/tty/ttyS0", sys / "class/tty/ttyS0");
    fs::create_symlink("../../../serial8250", sys / "devices/platform/serial8250/tty/ttyS0/device");

    // The newline that ends the serial file is not part of the result. A port without a USB device
    // and a tty without an entry both give an empty string.
    EXPECT_EQ(station::usbSerialOf(root.path(), "ttyUSB3"), "A50285BI");
    EXPECT_EQ(station::usbSerialOf(root.path(), "ttyS0"), "");
    EXPECT_EQ(station::usbSerialOf(root.path(), "ttyUSB9"), "");
}

}  // namespace

// The Windows host's settings: COM port names as CreateFile wants them, the variables in any
// case, and the station files of the application data folders, the user's over the machine's.
#include "machines/host/windows/windows_ports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "machines/host/host_options.h"
#include "machines/host/windows/com_port.h"
#include "support/scratch_folder.h"

namespace {

// COM followed by digits alone gets the device prefix; "COM" without a number and "COM1X" with a
// letter after it stay as given. The path keeps the user's case, while the port name loses the
// prefix and is put in capitals: "com12" gives "\\.\com12" and "COM12".
TEST(WindowsPorts, com_names_become_device_paths_and_paths_stay) {
    const struct {
        const char* given;
        const char* path;
        const char* port;
    } cases[] = {
        {"COM7", "\\\\.\\COM7", "COM7"},
        {"com12", "\\\\.\\com12", "COM12"},
        {"\\\\.\\COM12", "\\\\.\\COM12", "COM12"},
        {"COM", "COM", "COM"},
        {"COM1X", "COM1X", "COM1X"},
        {"C:\\modem.txt", "C:\\modem.txt", "C:\\modem.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::comDevicePath(c.given), c.path) << c.given;
        EXPECT_EQ(host::comPortName(c.given), c.port) << c.given;
    }
}

TEST(WindowsPorts, the_programs_variables_are_read_in_any_case) {
    _putenv_s("fwx_com3", "sim:fast");
    const host::Variables variables = host::windowsEnvironment();
    // An empty value removes the variable, so later tests do not see it; the list read above
    // already holds its copy.
    _putenv_s("fwx_com3", "");
    bool found = false;
    for (const host::Variable& variable : variables) {
        if (variable.name == "FWX_COM3") {
            found = true;
            EXPECT_EQ(variable.value, "sim:fast");
            EXPECT_EQ(variable.source, "fwx_com3");  // messages name it as it was given
        }
    }
    EXPECT_TRUE(found);
}

// Writes `text` as it is: a file written in text mode would get a CR before each LF.
void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next line reads it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(WindowsPorts, the_users_station_file_comes_after_the_machines_and_a_bad_line_is_named) {
    fwxtest::ScratchFolder machine("programdata");
    fwxtest::ScratchFolder user("appdata");
    // The scratch folder starts empty, and an ofstream does not create missing folders.
    std::filesystem::create_directory(machine.file("fwx"));
    std::filesystem::create_directory(user.file("fwx"));
    // As Notepad saves a file (a byte-order mark, CR LF), and as Linux does.
    writeFile(machine.file("fwx/ports.conf"), "\xEF\xBB\xBF# the machine's\r\nCOM1 = COM3\r\n");
    writeFile(user.file("fwx/ports.conf"), "COM1 = sim\n");
    // Copied into a string because the pointer from getenv may not survive the _putenv_s calls
    // below.
    const std::string programData = std::getenv("PROGRAMDATA");
    const std::string appData = std::getenv("APPDATA");
    _putenv_s("PROGRAMDATA", machine.path().c_str());
    _putenv_s("APPDATA", user.path().c_str());
    const std::vector<std::string> files = host::windowsStationFiles();
    // Restored before the first ASSERT, which would leave the test early with the variables still
    // naming scratch folders.
    _putenv_s("PROGRAMDATA", programData.c_str());
    _putenv_s("APPDATA", appData.c_str());
    ASSERT_EQ(files.size(), 2u);
    // The scratch path has forward slashes and the host's part has backslashes, so the expected
    // text mixes both.
    EXPECT_EQ(files[0], machine.path() + "\\fwx\\ports.conf");
    EXPECT_EQ(files[1], user.path() + "\\fwx\\ports.conf");
    std::vector<host::PortSetting> settings;
    for (const std::string& file : files) {
        const host::Status read = host::readWindowsStationFile(file, settings);
        ASSERT_TRUE(read) << read.failure().message;
    }
    // Both files set COM1 and both settings are kept, in the order the files were read: the user's
    // does not replace the machine's in this list.
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0].value, "COM3");
    EXPECT_EQ(settings[0].source, files[0] + ":2");
    EXPECT_EQ(settings[1].value, "sim");

    writeFile(user.file("fwx/ports.conf"), "COM1 = sim\nCOM9 = COM4\n");
    const host::Status bad = host::readWindowsStationFile(files[1], settings);
    ASSERT_FALSE(bad);
    // rfind from position 0 tests for a prefix: the file and line number are fixed, the wording
    // after them is free.
    EXPECT_EQ(bad.failure().message.rfind(files[1] + ":2: ", 0), 0u) << bad.failure().message;
    // A folder in the file's place is no file to read.
    std::filesystem::remove(user.file("fwx/ports.conf"));
    // The name had to be freed first, since a folder cannot take the place of an existing file.
    std::filesystem::create_directory(user.file("fwx/ports.conf"));
    EXPECT_FALSE(host::readWindowsStationFile(files[1], settings));
    // A missing file is a success, unlike the folder above: having no station file is allowed.
    EXPECT_TRUE(host::readWindowsStationFile(user.file("fwx/none.conf"), settings));
}

TEST(WindowsPorts, the_help_names_the_windows_station_files) {
    const std::string help = host::hostUsage();
    EXPECT_NE(help.find("Station files: %PROGRAMDATA%\\fwx\\ports.conf and "
                        "%APPDATA%\\fwx\\ports.conf.\n"),
              std::string::npos)
        << help;
    // The Unix folder must not appear in the Windows help.
    EXPECT_EQ(help.find("/etc/xdg"), std::string::npos);
}

TEST(WindowsPorts, the_port_list_shows_which_port_is_wired_to_each_com_port) {
    host::FoundSerialDevice adapter;
    adapter.path = "COM7";
    adapter.kind = "USB serial";
    adapter.access = "-";
    adapter.usbId = "0403:6001";
    adapter.driver = "USB Serial Port (COM7)";
    host::PortSetting wired;
    wired.base = 0x2F8;
    wired.com = 2;
    wired.value = "\\\\.\\com7";  // as the user may write it
    wired.source = "FWX_COM2";
    // Passing comPortName lets the two spellings meet: the adapter's "COM7" and the setting's
    // "\\.\com7" both become "COM7", so the adapter's row shows COM2 and the variable that wired
    // it.
    const std::string text = host::portListing({adapter}, {wired}, host::comPortName);
    EXPECT_NE(text.find("COM7           USB serial  -                          COM2 (FWX_COM2)\n"
                        "  USB 0403:6001, driver USB Serial Port (COM7)\n"),
              std::string::npos)
        << text;
    // A setting matched to a found adapter must not be reported again as wired elsewhere.
    EXPECT_EQ(text.find("wired to something else"), std::string::npos) << text;
}

TEST(WindowsPorts, a_port_that_is_not_there_is_said_as_on_linux) {
    // Relies on the test machine having no COM77. The expected message has the POSIX wording for a
    // missing file, not the Windows system text.
    const auto opened = host::ComPort::open("COM77", 57600);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.failure().message, "COM77: cannot open: No such file or directory");
}

}  // namespace

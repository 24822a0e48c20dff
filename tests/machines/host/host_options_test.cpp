// The Linux executable's own options, station files and device checks, taken before the
// program starts: runs of the built executable in a clean environment of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "images/images.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A home folder of the test's own (with its XDG places), removed afterwards.
class HostRun : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    void writeFile(const std::string& relative, const std::string& text) {
        const fs::path path = fs::path(dir_) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // Runs fwx with `arguments` (shell words) and `environment` (NAME=VALUE words) and nothing
    // else in its environment but HOME and the XDG places below the test's folder, and
    // FWX_ALLOW_TEST_IMAGE=1 for the devices some tests wire; `input` is its standard input.
    Outcome run(const std::string& environment, const std::string& arguments,
                const std::string& input = "") {
        const std::string out = dir_ + "/out";
        const std::string err = dir_ + "/err";
        const std::string in = dir_ + "/in";
        std::ofstream(in) << input;
        const std::string command =
            "env -i PATH=/usr/bin:/bin FWX_ALLOW_TEST_IMAGE=1 HOME=" + dir_ +
            " XDG_CONFIG_DIRS=" + dir_ + "/etc " + environment + " " + FWX_EXECUTABLE + " " +
            arguments + " <" + in + " >" + out + " 2>" + err;
        const int status = std::system(command.c_str());
        Outcome outcome;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = read(out);
        outcome.err = read(err);
        return outcome;
    }

    static std::string read(const std::string& path) {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fwxtest::ScratchFolder folder_{"host-options"};
    const std::string& dir_ = folder_.path();
};

TEST_F(HostRun, help_lists_the_host_options_and_points_at_the_switches) {
    const Outcome outcome = run("", "--help");
    EXPECT_EQ(outcome.exitCode, 0);
    for (const char* text :
         {"--port COMn=DEVICE", "--list-ports", "--version", "fwx /?", "fwx(1)"}) {
        EXPECT_NE(outcome.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(outcome.err, "");
    // Within 80 columns, as a terminal shows it.
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST_F(HostRun, version_names_the_version_and_the_modem_code_crc) {
    const Outcome outcome = run("", "--version");
    EXPECT_EQ(outcome.exitCode, 0);
    char crc[32];
    std::snprintf(crc, sizeof crc, "CRC-16 0x%04X\n", static_cast<unsigned>(expectedModemCodeCrc));
    EXPECT_EQ(outcome.out.rfind("fwx 1.", 0), 0U) << outcome.out;
    EXPECT_NE(outcome.out.find(crc), std::string::npos) << outcome.out;
    // What it carries: the build's label and the sizes of the two images; an executable built
    // with another payload says so.
    EXPECT_NE(outcome.out.find("payload: synthetic test payload; loader 6187 bytes, modem code "
                               "322851 bytes\n"),
              std::string::npos)
        << outcome.out;
    // The as-built payload is the generated test image, and --version says so plainly.
    EXPECT_NE(outcome.out.find("\ntest image, not modem firmware: "), std::string::npos)
        << outcome.out;
    ASSERT_EQ(std::system((std::string(FWX_SHORT_DIR) + "/fwx --version >" + dir_ + "/v").c_str()),
              0);
    const std::string shortVersion = read(dir_ + "/v");
    EXPECT_NE(shortVersion.find("payload: short test payload; loader 1343 bytes, modem code "
                                "23144 bytes\n"),
              std::string::npos)
        << shortVersion;
}

TEST_F(HostRun, fwx_modem_help_fits_80_columns_and_version_and_list_ports_exit_0) {
    const std::string modem = std::string(FWX_BINARY_DIR) + "/fwx-modem";
    const std::string help = dir_ + "/help";
    ASSERT_EQ(std::system((modem + " --help >" + help).c_str()), 0);
    std::ifstream text(help);
    std::string line;
    int lines = 0;
    while (std::getline(text, line)) {
        EXPECT_LE(line.size(), 80U) << line;
        ++lines;
    }
    EXPECT_GT(lines, 20);
    const std::string version = dir_ + "/version";
    ASSERT_EQ(std::system((modem + " --version >" + version).c_str()), 0);
    EXPECT_EQ(read(version).rfind("fwx-modem 1.", 0), 0U) << read(version);
    EXPECT_EQ(std::system((modem + " --list-ports >/dev/null").c_str()), 0);
}

struct ArgumentCase {
    const char* name;
    const char* arguments;
    int exitCode;
    const char* err;  // a text that standard error holds
};

class HostArguments : public HostRun, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(HostArguments, stop_fwx_with_one_line_or_reach_the_program) {
    const ArgumentCase& c = GetParam();
    const Outcome outcome = run("", c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.out << outcome.err;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    if (c.exitCode == 64) {
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HostArguments,
    testing::Values(ArgumentCase{"unknown", "--bogus", 64, "fwx: unknown option --bogus"},
                    ArgumentCase{"value_on_flag", "--help=yes", 64, "--help takes no value"},
                    ArgumentCase{"port_without_value", "--port", 64, "--port needs"},
                    ArgumentCase{"com_out_of_range", "--port COM5=/dev/ttyS0", 64,
                                 "COM port must be 1 to 4"},
                    ArgumentCase{"bad_base", "--port 2G8=/dev/ttyS0", 64, "\"2G8\" is neither"},
                    ArgumentCase{"no_device", "--port=COM1=", 64, "no device after"},
                    ArgumentCase{"empty_device", "--port=", 64, "--port needs DEVICE"},
                    ArgumentCase{"bad_sim_option", "--port COM2=sim:bogus", 64,
                                 "fwx: --port COM2: simulated modem: bad option 'bogus'"},
                    ArgumentCase{"bad_sim_option_at_a_base", "--port=280=sim:talkgap=0", 64,
                                 "fwx: --port 280: simulated modem: "},
                    // Anything that is no GNU long option is the program's: a DOS status, not 64.
                    ArgumentCase{"short_help", "-h", 4, ""},
                    ArgumentCase{"slash_dashes", "/--help", 4, ""},
                    ArgumentCase{"after_double_dash", "-- --help", 4, ""},
                    ArgumentCase{"switch_after_option", "--port COM2=sim:fast /x", 4, ""},
                    ArgumentCase{"usage_switch", "--port=COM1=/dev/null /?", 3, ""}),
    [](const testing::TestParamInfo<ArgumentCase>& c) { return std::string(c.param.name); });

// Each layer names COM2 as a simulated modem whose fault gives its own exit code, so that the
// code says which layer won.
const std::string kPlatformRefused = "COM2=sim:fast,platform=7";  // 16
const std::string kCountryRefused = "COM2=sim:fast,country=1";    // 18

TEST_F(HostRun, options_override_variables_which_override_the_user_file_then_the_system_file) {
    writeFile("etc/fwx/ports.conf", "# this station\n\nCOM2 = sim:fast,platform=7\n");
    EXPECT_EQ(run("", "/q").exitCode, 16);
    writeFile(".config/fwx/ports.conf", kCountryRefused + "\n");
    EXPECT_EQ(run("", "/q").exitCode, 18);
    EXPECT_EQ(run("FWX_COM2=sim:fast", "/q").exitCode, 0);
    EXPECT_EQ(run("FWX_PORT_2f8=sim:fast", "/q").exitCode, 0);
    EXPECT_EQ(run("FWX_COM2=sim:fast", "--port " + kPlatformRefused + " /q").exitCode, 16);
    // The hexadecimal form of an option for a COM base replaces that COM port's variables.
    EXPECT_EQ(run("FWX_PORT_2F8=sim:fast", "--port 2f8=sim:fast,country=1 /q").exitCode, 18);
    // A later option wins over an earlier one.
    EXPECT_EQ(run("", "--port COM2=sim:fast,country=1 --port COM2=sim:fast /q").exitCode, 0);
}

// Windows Notepad saves a file with a byte-order mark and CR LF line ends.
TEST_F(HostRun, a_station_file_saved_by_a_windows_editor_is_taken) {
    writeFile(".config/fwx/ports.conf", "\xEF\xBB\xBF# the station\r\n" + kCountryRefused + "\r\n");
    const Outcome outcome = run("", "/q");
    EXPECT_EQ(outcome.exitCode, 18) << outcome.err;
    EXPECT_NE(outcome.err.find("ports.conf:2 is the simulated modem"), std::string::npos)
        << outcome.err;
}

// The line that says which port is the simulated modem names the setting as the user gave it.
TEST_F(HostRun, the_simulated_modem_is_named_by_the_setting_that_chose_it) {
    EXPECT_NE(run("FWX_COM2=sim:fast", "/q").err.find("fwx: FWX_COM2 is the simulated modem"),
              std::string::npos);
    EXPECT_NE(
        run("", "--port COM2=sim:fast /q").err.find("fwx: --port COM2 is the simulated modem"),
        std::string::npos);
    writeFile(".config/fwx/ports.conf", "# the station\nCOM2 = sim:fast\n");
    const Outcome file = run("", "/q");
    EXPECT_NE(file.err.find("/.config/fwx/ports.conf:2 is the simulated modem"), std::string::npos)
        << file.err;
}

TEST_F(HostRun, a_bad_station_file_line_stops_fwx_naming_file_and_line) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        const char* err;
    } cases[] = {
        {"COM1=/dev/ttyS0\nCOM9=/dev/ttyS1\n", "ports.conf:2: the COM port must be 1 to 4"},
        {"COM2=/dev/ttyS1\n2F8=/dev/ttyS2\n", "ports.conf:2: COM2 is already set on line 1"},
        {"just words\n", "ports.conf:1: expected COMn=DEVICE"},
        // A NUL or another control byte would cut the line short or reach the terminal.
        {"COM2 = /dev/null\0garbage\n"s, "ports.conf:1: a control byte (0x00) in the line"},
        {"# ok\nCOM2 = sim:fast\x01x\n", "ports.conf:2: a control byte (0x01) in the line"},
        // A byte-order mark is skipped only before the first line; elsewhere the message
        // shows it rather than quoting a name that looks right.
        {"COM1 = sim:fast\n\xEF\xBB\xBF"
         "COM2 = sim:fast\n",
         "ports.conf:2: \"\\uFEFFCOM2\" is neither COM1 to COM4 nor"},
    };
    for (const auto& c : cases) {
        writeFile(".config/fwx/ports.conf", c.text);
        const Outcome outcome = run("FWX_COM2=sim:fast", "/q");
        EXPECT_EQ(outcome.exitCode, 64) << c.text;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    }
    // A setting the file line holds that the wiring refuses is named by file and line too.
    writeFile(".config/fwx/ports.conf", "\nCOM2=sim:bogus\n");
    const Outcome refused = run("", "/q");
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_NE(refused.err.find("ports.conf:2: simulated modem: bad option 'bogus'"),
              std::string::npos)
        << refused.err;
    fs::remove(dir_ + "/.config/fwx/ports.conf");
    fs::create_directories(dir_ + "/.config/fwx/ports.conf");
    const Outcome outcome = run("FWX_COM2=sim:fast", "/q");
    EXPECT_EQ(outcome.exitCode, 64);
    EXPECT_NE(outcome.err.find("not a regular file"), std::string::npos) << outcome.err;
    // A file that cannot be looked up is not passed over as if it were not there.
    fs::remove(dir_ + "/.config/fwx/ports.conf");
    fs::create_symlink("ports.conf", dir_ + "/.config/fwx/ports.conf");
    const Outcome loop = run("FWX_COM2=sim:fast", "/q");
    EXPECT_EQ(loop.exitCode, 64);
    EXPECT_NE(loop.err.find("ports.conf: Too many levels of symbolic links"), std::string::npos)
        << loop.err;
}

TEST_F(HostRun, a_device_of_the_chosen_port_that_cannot_work_stops_fwx_before_the_question) {
    writeFile("not-a-tty", "");
    const Outcome file = run("", "--port 280=" + dir_ + "/not-a-tty /a=280", "N");
    EXPECT_EQ(file.exitCode, 64);
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(file.err,
              "fwx: 280 is " + dir_ + "/not-a-tty (--port 280), which is not a terminal device\n");
    // A name whose control bytes are shown as escapes rather than sent to the terminal.
    EXPECT_EQ(run("FWX_COM2='/nonexistent/\x1b[2J'", "", "N").err,
              "fwx: COM2 is '/nonexistent/\\x1b[2J' (FWX_COM2), which does not exist\n");

    // Nothing wired on purpose is said, and the run goes on to the question.
    const Outcome empty = run("FWX_COM2=", "", "N");
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, "fwx: COM2 is empty (FWX_COM2), so nothing is wired to it\n");
    EXPECT_NE(empty.out.find("DOWNLOAD USING THESE SETTINGS? (Y/N) : "), std::string::npos);

    // Another port than the chosen one, or a run that ends before a download: nothing said.
    const Outcome other = run("FWX_COM1=/nonexistent/tty FWX_COM2=sim", "/c=2", "N");
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.err.find("/nonexistent"), std::string::npos);
    EXPECT_EQ(run("FWX_COM1=/nonexistent/tty", "/c=1 /x").err, "");
}

// --port with no port name wires the UART the switches choose, read as the program reads
// them; each run's exit code says which simulated modem the program met.
TEST_F(HostRun, port_without_a_name_wires_the_port_the_switches_choose) {
    struct Case {
        const char* environment;
        const char* arguments;
        int exitCode;
    };
    for (const Case& c : {
             Case{"", "--port sim:fast,platform=7 /q", 16},
             Case{"FWX_COM1=sim:fast", "--port sim:fast,country=1 /c=1 /q", 18},
             Case{"FWX_COM1=sim:fast", "--port=sim:fast,country=1 /q /c=1", 18},
             Case{"", "/a=280 /i=4 --port sim:fast,country=1 /q", 18},
             // The program keeps the low 16 bits of a longer base: COM2's UART.
             Case{"FWX_COM2=sim:fast", "--port sim:fast,country=1 /a=102f8 /q", 18},
             Case{"", "--port COM2=sim:fast --port sim:fast,country=1 /q", 18},
         }) {
        const Outcome outcome = run(c.environment, c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments << "\n" << outcome.err;
    }
}

TEST_F(HostRun, a_port_option_for_a_port_the_switches_do_not_choose_is_said) {
    const std::string env = "FWX_COM2=sim:fast,platform=7 FWX_PORT_280=sim:fast,platform=7";
    const Outcome com = run(env, "--port COM1=sim:fast /q");
    EXPECT_EQ(com.exitCode, 16);
    EXPECT_NE(com.err.find("fwx: COM1 is wired, the program uses COM2: add /c=1\n"),
              std::string::npos)
        << com.err;
    EXPECT_NE(run(env, "--port 3e8=sim:fast /q")
                  .err.find("fwx: COM3 is wired, the program uses COM2: add /c=3\n"),
              std::string::npos);
    EXPECT_NE(run(env, "--port COM1=sim:fast /a=280 /q")
                  .err.find("fwx: COM1 is wired, the program uses 280: add /c=1\n"),
              std::string::npos);
    EXPECT_NE(run(env, "--port 2E0=sim:fast /q")
                  .err.find("fwx: 2E0 is wired, the program uses COM2: add /a=2E0\n"),
              std::string::npos);
    // Nothing to say when an option wires the chosen port as well, when a variable wires the
    // other port, or when the run ends before a download.
    EXPECT_EQ(run(env, "--port COM1=sim:fast --port COM2=sim:fast /q").err.find("is wired"),
              std::string::npos);
    EXPECT_EQ(run(env + " FWX_COM1=sim:fast", "/q").err.find("is wired"), std::string::npos);
    EXPECT_EQ(run(env, "--port COM1=sim:fast /q /x").err.find("is wired"), std::string::npos);
}

TEST_F(HostRun, an_unwired_port_without_a_uart_names_the_one_usb_serial_device_there) {
    writeFile("root/dev/ttyS1", "");
    writeFile("root/sys/class/tty/ttyS1/type", "0\n");  // no UART at its address
    writeFile("root/dev/ttyUSB0", "");
    fs::create_directories(dir_ + "/root/dev/serial/by-id");
    fs::create_symlink("../../ttyUSB0", dir_ + "/root/dev/serial/by-id/usb-Maker_Adapter-if00");
    const std::string root = "FWX_SYSROOT=" + dir_ + "/root";
    const std::string hint =
        "; for the USB serial device here: fwx --port /dev/serial/by-id/usb-Maker_Adapter-if00 "
        "'/b=115200 bit/s'";
    const Outcome once = run(root, "'/b=115200 bit/s'", "N");
    EXPECT_NE(once.err.find("fwx: COM2 is /dev/ttyS1 (default), which has no UART behind it" +
                            hint + "\n"),
              std::string::npos)
        << once.err;
    // A missing default device gets the hint too; a port that a setting wires, or a machine
    // with two USB serial devices, does not.
    EXPECT_NE(run(root, "/c=1 /b=115200", "N")
                  .err.find("fwx: COM1 is /dev/ttyS0 (default), which does not exist; for the "
                            "USB serial device here: fwx --port "
                            "/dev/serial/by-id/usb-Maker_Adapter-if00 /c=1 /b=115200\n"),
              std::string::npos);
    EXPECT_EQ(run(root + " FWX_COM2=/dev/ttyS1", "", "N").err.find("USB"), std::string::npos);
    writeFile("root/dev/ttyACM0", "");
    EXPECT_EQ(run(root, "", "N").err.find("USB"), std::string::npos);
}

TEST_F(HostRun, list_ports_shows_devices_their_stable_names_and_the_ports_wired_to_them) {
    writeFile("root/dev/ttyS0", "");
    writeFile("root/dev/ttyS1", "");
    writeFile("root/sys/class/tty/ttyS0/type", "4\n");
    writeFile("root/sys/class/tty/ttyS1/type", "0\n");  // no UART at its address
    writeFile("root/dev/ttyUSB0", "");
    writeFile("root/dev/ttyACM0", "");
    // sysfs as the kernel lays out a USB serial adapter: the tty's device is the adapter's
    // port, its driver the adapter's, and the USB device two folders above holds the ids.
    const std::string usb = "root/sys/devices/pci0000:00/usb1/1-2";
    writeFile(usb + "/idVendor", "0403\n");
    writeFile(usb + "/idProduct", "6001\n");
    writeFile(usb + "/serial", "A5XK3RJT\n");
    fs::create_directories(dir_ + "/" + usb + "/1-2:1.0/ttyUSB0");
    fs::create_directories(dir_ + "/root/sys/bus/usb-serial/drivers/ftdi_sio");
    fs::create_symlink("../../../../../bus/usb-serial/drivers/ftdi_sio",
                       dir_ + "/" + usb + "/1-2:1.0/ttyUSB0/driver");
    fs::create_directories(dir_ + "/root/sys/class/tty/ttyUSB0");
    fs::create_symlink("../../../devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0",
                       dir_ + "/root/sys/class/tty/ttyUSB0/device");
    fs::create_directories(dir_ + "/root/dev/serial/by-id");
    fs::create_symlink("../../ttyUSB0", dir_ + "/root/dev/serial/by-id/usb-Maker_Adapter-if00");
    // A name from the adapter's own strings may hold anything: it is listed with escapes.
    fs::create_symlink("../../ttyACM0", dir_ + "/root/dev/serial/by-id/usb-Odd\x1b[2J-if00");
    writeFile(".config/fwx/ports.conf", "COM4=/dev/ttyACM0\n");
    const Outcome outcome =
        run("FWX_SYSROOT=" + dir_ + "/root FWX_COM3=/dev/serial/by-id/usb-Maker_Adapter-if00",
            "--port COM2=/dev/pts/99 --list-ports");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::string& out = outcome.out;
    EXPECT_NE(out.find("/dev/ttyS0     UART"), std::string::npos) << out;
    EXPECT_EQ(out.find("/dev/ttyS1"), std::string::npos) << out;
    EXPECT_NE(out.find("/dev/serial/by-id/usb-Maker_Adapter-if00 -> /dev/ttyUSB0"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  USB 0403:6001, serial number A5XK3RJT, driver ftdi_sio\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_NE(out.find("'/dev/serial/by-id/usb-Odd\\x1b[2J-if00' -> /dev/ttyACM0"),
              std::string::npos)
        << out;
    for (const char* text : {"COM1 (default)", "COM3 (FWX_COM3)", "COM4 (", "ports.conf:1)",
                             "COM2 /dev/pts/99 (--port)", "USB serial", "USB modem"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    }
    // Devices in their kinds' order: the UART, the USB adapter with its link, the USB modem.
    EXPECT_LT(out.find("/dev/ttyS0"), out.find("/dev/ttyUSB0"));
    EXPECT_LT(out.find("/dev/ttyUSB0"), out.find("/dev/ttyACM0"));
}

TEST_F(HostRun, list_ports_runs_on_this_machine) {
    const Outcome outcome = run("", "--list-ports");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.out.rfind("DEVICE", 0) == 0 ||
                outcome.out.rfind("No serial devices found.", 0) == 0)
        << outcome.out;
}

}  // namespace

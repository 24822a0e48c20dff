// What reaches the operator's terminal, byte for byte: runs of the executable on a pty of the
// test's own, in a clean environment with the locale, TERM and NO_COLOR of each case, and the
// same runs with standard output redirected to a file.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machines/host/posix/unique_fd.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 20'000;

// Runs fwx with `arguments` in `dir` on a new 80x25 pty (or with standard output to a file
// when `redirected`), with only `environment` (NAME=VALUE entries) and PATH set. Once the
// output holds `trigger`, `key` is typed. Returns everything fwx wrote to the terminal, or
// to the file.
std::string runOnPty(const std::vector<std::string>& environment,
                     const std::vector<std::string>& arguments, const std::string& dir,
                     const std::string& trigger = "", char key = 'x', bool redirected = false) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int masterFd = -1;
    int slaveFd = -1;
    if (openpty(&masterFd, &slaveFd, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "no pty";
        return "";
    }
    const host::UniqueFd master(masterFd);
    host::UniqueFd slave(slaveFd);
    const std::string outFile = dir + "/stdout";
    fwxtest::Command command(FWX_EXECUTABLE, arguments);
    command.folder(dir).unsetPrefix("").set("PATH", "/usr/bin:/bin");
    for (const std::string& entry : environment) {
        const size_t equals = entry.find('=');
        command.set(entry.substr(0, equals), entry.substr(equals + 1));
    }
    command.controllingTerminal(slave.get())
        .descriptor(STDIN_FILENO, slave.get())
        .descriptor(STDOUT_FILENO, slave.get())
        .descriptor(STDERR_FILENO, slave.get());
    if (redirected) {
        command.file(STDOUT_FILENO, outFile);
    }
    fwxtest::ChildProcess child(command);
    slave.reset();  // the child's side only: it reads as ended once the child has ended
    std::string seen;
    bool typed = trigger.empty();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wanted{master.get(), POLLIN, 0};
        if (poll(&wanted, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(master.get(), buffer, sizeof buffer);
        if (got <= 0) {
            break;  // the child closed its side: it has ended
        }
        seen.append(buffer, static_cast<size_t>(got));
        if (!typed && seen.find(trigger) != std::string::npos) {
            EXPECT_EQ(write(master.get(), &key, 1), 1);
            typed = true;
        }
    }
    // The pty's end comes a moment before the process's.
    if (!child.wait(std::chrono::seconds(5))) {
        ADD_FAILURE() << "fwx did not end; it wrote:\n" << seen;
    }
    if (redirected) {
        std::ifstream file(outFile, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    return seen;
}

// A terminfo string as tput gives it for terminal `term`: the independent account of what the
// terminal's entry holds.
std::string tput(const std::string& term, const std::string& capability) {
    std::string text;
    // -x: "clear" without the scrollback, as the entry itself has it.
    FILE* pipe = popen(("tput -x -T " + term + " " + capability + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char buffer[256];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    pclose(pipe);
    return text;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

class TerminalBytes : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    fwxtest::ScratchFolder folder_{"terminal-bytes"};
    const std::string& dir_ = folder_.path();
};

constexpr const char* kTitle = "Tavrik Modem Software Downloader";

TEST_F(TerminalBytes, credits_are_drawn_with_the_terminals_own_control_strings) {
    const std::string out =
        runOnPty({"TERM=xterm", "LANG=C.UTF-8"}, {"/tvk"}, dir_, "Hit any key...");
    ASSERT_FALSE(tput("xterm", "cup 0 19").empty()) << "no xterm entry";
    // Light cyan on magenta, where xterm's eight colours brighten with bold.
    const std::string title = tput("xterm", "cup 0 19") + tput("xterm", "sgr0") +
                              tput("xterm", "bold") + tput("xterm", "setaf 6") +
                              tput("xterm", "setab 5") + kTitle;
    EXPECT_NE(out.find(tput("xterm", "clear")), std::string::npos) << out;
    EXPECT_NE(out.find(title), std::string::npos) << out;
    // Afterwards the terminal's own colours, a visible cursor and a clear screen.
    const size_t end = out.find("Hit any key...");
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_NE(
        out.find(tput("xterm", "sgr0") + tput("xterm", "cnorm") + tput("xterm", "clear"), end),
        std::string::npos)
        << out;
}

TEST_F(TerminalBytes, no_color_keeps_the_layout_and_drops_every_colour) {
    const std::string out =
        runOnPty({"TERM=xterm", "LANG=C.UTF-8", "NO_COLOR=1"}, {"/tvk"}, dir_, "Hit any key...");
    EXPECT_NE(out.find(tput("xterm", "cup 0 19") + kTitle), std::string::npos) << out;
    for (const char* colour : {"setaf 6", "setab 5", "sgr0", "bold"}) {
        EXPECT_EQ(out.find(tput("xterm", colour)), std::string::npos) << colour << "\n" << out;
    }
}

TEST_F(TerminalBytes, a_terminal_without_cursor_addressing_gets_plain_text) {
    for (const char* term : {"TERM=dumb", "TERM=no-such-terminal", "LANG=C.UTF-8"}) {
        const std::string out = runOnPty({term, "LANG=C.UTF-8"}, {"/tvk"}, dir_, "Hit any key...");
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << term << "\n" << out;
        // The title stands at its column, the credit lines on rows of their own.
        EXPECT_EQ(out.find(std::string(19, ' ') + kTitle), 0U) << term << "\n" << out;
        EXPECT_NE(out.find("\r\n       Copyright (C) fwx developers"), std::string::npos)
            << term << "\n"
            << out;
        EXPECT_NE(out.find("Hit any key..."), std::string::npos) << term << "\n" << out;
    }
}

// The progress bar and a script echo that carries an escape sequence and a code page 437
// letter (0x82, e acute), in each locale; redirected, standard output keeps the bytes.
struct LocaleCase {
    const char* name;
    const char* lang;
    std::string emptyCell;
    std::string fullCell;
    std::string echo;
};

class TerminalLocale : public TerminalBytes, public testing::WithParamInterface<LocaleCase> {};

TEST_P(TerminalLocale, shows_the_bar_and_the_script_echo_in_the_locales_character_set) {
    const LocaleCase& c = GetParam();
    std::ofstream(dir_ + "/tvk.cfg") << "AT\x1b]0;title\x07\x1b[?1049h\x82\n";
    const std::string out = runOnPty({"TERM=dumb", c.lang, "FWX_COM2=sim:fast"}, {"/p"}, dir_);
    EXPECT_NE(out.find("  " + repeated(c.emptyCell, 50) + std::string(50, '\b') +
                       repeated(c.fullCell, 50) + "\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(c.echo), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_NE(out.find("  Modem reports successful download!"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TerminalLocale,
    testing::Values(LocaleCase{"utf8", "LANG=C.UTF-8", "\u2591", "\u2588",
                               "AT\u2190]0;title\a\u2190[?1049h\u00E9"},
                    LocaleCase{"c", "LANG=C", ".", "#", "AT<]0;title\a<[?1049he"},
                    LocaleCase{"latin1", "LANG=de_DE.ISO-8859-1", ".", "#",
                               "AT<]0;title\a<[?1049h\xE9"}),
    [](const testing::TestParamInfo<LocaleCase>& c) { return std::string(c.param.name); });

TEST_F(TerminalBytes, redirected_standard_output_keeps_the_programs_bytes) {
    std::ofstream(dir_ + "/tvk.cfg") << "AT\x1b[?1049h\x82\n";
    const std::string out =
        runOnPty({"TERM=xterm", "LANG=C", "FWX_COM2=sim:fast"}, {"/p"}, dir_, "", 'x', true);
    EXPECT_NE(out.find("  " + std::string(50, '\xB0') + std::string(50, '\b')), std::string::npos)
        << out;
    EXPECT_NE(out.find("AT\x1b[?1049h\x82"), std::string::npos) << out;
}

}  // namespace

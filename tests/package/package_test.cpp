// fwx as it is installed: into a prefix of the test's own, as a Debian package, and its
// manual pages as man and mandoc render and check them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"
#include "support/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

// An exitCode of -1 means that the command could not be started or did not exit normally.
struct Outcome {
    int exitCode = -1;
    std::string out;  // standard output and standard error together
};

// Runs the command through the system shell and waits for its end. The redirection is added to the
// end of the text, so in a list or a pipeline it applies to the last command only. Paths are not
// quoted, so they must hold no spaces or shell characters.
Outcome shell(const std::string& command) {
    Outcome outcome;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[4096];
    size_t got = 0;
    // Reads to the end of the output before pclose; closing early could stop a command that is
    // still writing.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        outcome.out.append(buffer, got);
    }
    const int status = pclose(pipe);
    // WEXITSTATUS means something only after a normal exit, so a command killed by a signal gives
    // -1.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// Asks the shell itself, so the tool is looked up on the same PATH that later commands use.
bool have(const char* tool) {
    return shell(std::string("command -v ") + tool).exitCode == 0;
}

// An interactive bash in a tmux pane of its own (its socket in a scratch folder, which is
// also the shell's home and working folder), with a completion file loaded alone as
// bash-completion loads it, and on PATH the scratch folder's bin/ (if a test makes one), then
// the built programs.
class CompletionShell {
  public:
    explicit CompletionShell(const std::string& file)
        : pane_(folder_,
                "cd " + folder_.path() + " && env -i HOME=" + folder_.path() +
                    " TERM=xterm PATH=" + folder_.file("bin") + ":" + FWX_BINARY_DIR +
                    ":/usr/bin:/bin bash --norc --noprofile -i",
                200, 50) {
        pane_.type("PS1='$ '; source " + std::string(FWX_SOURCE_DIR) + "/packaging/completion/" +
                   file);
        pane_.press({"Enter"});
        clear();
    }
    bool started() { return pane_.available() && prompt(); }
    const fwxtest::ScratchFolder& folder() const { return folder_; }

    // Types `text`, then the keys `keys` (tmux's names, between blanks), and returns the pane
    // once it holds `awaited` (or after a minute, for a completion that is wrong); the line is
    // then emptied.
    std::string complete(const std::string& text, const std::string& keys,
                         const std::string& awaited) {
        pane_.type(text);
        std::istringstream names(keys);
        pane_.press({std::istream_iterator<std::string>(names), {}});
        pane_.waitFor(awaited);
        const std::string shown = pane_.text();
        clear();
        return shown;
    }

  private:
    // Empties the line and the screen, and waits for bash to have done so: what the next
    // case looks for is never the last one's.
    void clear() {
        pane_.press({"C-e", "C-u", "C-l"});
        prompt();
    }
    // Whether the pane comes to show the prompt alone.
    bool prompt() {
        for (int look = 0; look < 600; ++look) {
            std::string shown = pane_.text();
            shown.erase(shown.find_last_not_of(" \n") + 1);
            if (shown == "$") {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    fwxtest::ScratchFolder folder_{"completion"};
    fwxtest::TmuxPane pane_;
};

// What is typed, the keys then pressed, and what the pane then shows.
struct Completion {
    const char* typed;
    const char* keys;
    const char* shown;  // on the prompt's line, or listed
};

void expectCompletions(CompletionShell& bash, const std::vector<Completion>& cases) {
    for (const Completion& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string pane = bash.complete(c.typed, c.keys, c.shown);
        EXPECT_NE(pane.find(c.shown), std::string::npos) << pane;
    }
}

// What Tab completes in a real shell, where bash splits "COM1=sim:fast" at '=' and ':'.
TEST(Completion, completes_options_ports_values_and_switches_in_an_interactive_bash) {
    CompletionShell bash("fwx");
    ASSERT_TRUE(bash.started());
    const std::vector<Completion> cases = {
        {"fwx --p", "Tab Tab", "--progress"},
        {"fwx --port COM", "Tab Tab", "COM4="},
        {"fwx --port COM1=", "Tab Tab", "sim:"},
        {"fwx --port COM1=si", "Tab", "$ fwx --port COM1=sim"},
        // A word that is whole takes a space, one that asks for more takes none.
        {"fwx --port COM2=sim:fa", "Tab X", "$ fwx --port COM2=sim:fast X"},
        {"fwx --port COM2=sim:fast,flash", "Tab X", "$ fwx --port COM2=sim:fast,flashrate=X"},
        {"fwx --port=COM3=sim:stage=2,xoff", "Tab", "$ fwx --port=COM3=sim:stage=2,xoffhold"},
        {"fwx /b=1152", "Tab X", "$ fwx /b=115200 X"},
        {"fwx /c=", "Tab Tab", "1  2  3  4"},
    };
    expectCompletions(bash, cases);
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// fwx-station's completion, its file loaded alone: its own options and their values, the
// devices an fwx beside it lists (this one lists two adapters and a stable name) as slots,
// also after NAME=, and the downloader's switches after --.
TEST(Completion, completes_the_stations_options_files_slots_and_switches_in_an_interactive_bash) {
    CompletionShell bash("fwx-station");
    ASSERT_TRUE(bash.started());
    const fwxtest::ScratchFolder& folder = bash.folder();
    fs::create_directory(folder.file("bin"));
    fs::create_symlink(std::string(FWX_BINARY_DIR) + "/fwx-station",
                       folder.file("bin/fwx-station"));
    writeFile(folder.file("bin/fwx"),
              "#!/bin/sh\n"
              "[ \"$1\" = --list-ports ] || exit 2\n"
              "echo 'DEVICE         KIND        ACCESS      WIRED TO'\n"
              "echo '/dev/ttyUSB0   USB serial  read/write'\n"
              "echo '  /dev/serial/by-id/usb-FTDI_FT232R_A7-if00-port0 -> /dev/ttyUSB0'\n"
              "echo '/dev/ttyUSB1   USB serial  read/write'\n");
    fs::permissions(folder.file("bin/fwx"), fs::perms::owner_all);
    writeFile(folder.file("units.jsonl"), "");
    writeFile(folder.file("kept.txt"), "");
    fs::create_directory(folder.file("kept"));
    const std::vector<Completion> cases = {
        {"fwx-station --", "Tab Tab", "--keep-output"},
        {"fwx-station --re", "Tab X", "$ fwx-station --retries X"},
        {"fwx-station --retries ", "Tab Tab", "0  1  2  3  4  5  6  7  8  9"},
        {"fwx-station --retries=", "Tab Tab", "0  1  2  3  4  5  6  7  8  9"},
        {"fwx-station --log un", "Tab X", "$ fwx-station --log units.jsonl X"},
        {"fwx-station --csv=un", "Tab X", "$ fwx-station --csv=units.jsonl X"},
        // Only folders, which take a slash and no space.
        {"fwx-station --keep-output ke", "Tab X", "$ fwx-station --keep-output kept/X"},
        {"fwx-station --keep-output=ke", "Tab X", "$ fwx-station --keep-output=kept/X"},
        {"fwx-station /dev/", "Tab Tab", "/dev/ttyUSB0"},
        {"fwx-station /dev/ttyUSB", "Tab Tab", "/dev/ttyUSB1"},
        {"fwx-station A1=/dev/ttyUSB1", "Tab X", "$ fwx-station A1=/dev/ttyUSB1 X"},
        {"fwx-station A2=/dev/serial/by-id/usb-F", "Tab X",
         "$ fwx-station A2=/dev/serial/by-id/usb-FTDI_FT232R_A7-if00-port0 X"},
        {"fwx-station /dev/ttyUSB0 -- /", "Tab Tab", "/a=  /b=  /c=  /i="},
        {"fwx-station /dev/ttyUSB0 -- /b=1152", "Tab X",
         "$ fwx-station /dev/ttyUSB0 -- /b=115200 X"},
        {"fwx-station --log units.jsonl -- /c=", "Tab Tab", "1  2  3  4"},
    };
    expectCompletions(bash, cases);
}

class Package : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running. With an empty dir_, the install
    // prefix would become the system's own /usr.
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    fwxtest::ScratchFolder folder_{"package"};
    // Refers to the path held by folder_, so it must stay declared after it: members are
    // initialised in the order of their declaration.
    const std::string& dir_ = folder_.path();
};

TEST_F(Package, installs_into_a_prefix_and_the_installed_fwx_downloads) {
    const Outcome install = shell(std::string(FWX_CMAKE) + " --install " + FWX_BINARY_DIR +
                                  " --prefix " + dir_ + "/usr");
    ASSERT_EQ(install.exitCode, 0) << install.out;
    for (const char* file :
         {"bin/fwx", "bin/fwx-modem", "bin/fwx-pack", "bin/fwx-station", "share/man/man1/fwx.1.gz",
          "share/man/man1/fwx-modem.1.gz", "share/man/man1/fwx-pack.1.gz",
          "share/man/man1/fwx-station.1.gz", "share/bash-completion/completions/fwx",
          "share/bash-completion/completions/fwx-station"}) {
        EXPECT_TRUE(fs::exists(dir_ + "/usr/" + file)) << file;
    }
    const Outcome run = shell("cd " + dir_ + " && env -i HOME=" + dir_ +
                              " FWX_COM2=sim:fast ./usr/bin/fwx /p </dev/null");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("  Modem reports successful download!"), std::string::npos) << run.out;
    EXPECT_EQ(shell(dir_ + "/usr/bin/fwx-modem --version").exitCode, 0);
    // The installed station finds the fwx beside it: the switch check runs it.
    const Outcome station = shell("cd " + dir_ + " && env -i HOME=" + dir_ +
                                  " ./usr/bin/fwx-station /dev/null </dev/null 2>&1");
    EXPECT_EQ(station.exitCode, 64) << station.out;
    EXPECT_EQ(station.out, "fwx-station: slot null: /dev/null is not a terminal device\n");
#if FWX_DOS
    // FWX.EXE for a DOS boot disk, and what it carries as fwx-pack reads it.
    const Outcome dos =
        shell(dir_ + "/usr/bin/fwx-pack --show " + dir_ + "/usr/share/fwx/dos/FWX.EXE");
    EXPECT_EQ(dos.exitCode, 0) << dos.out;
    EXPECT_NE(dos.out.find("modem code CRC-16 0x"), std::string::npos) << dos.out;
#endif
    // bash-completion loads a command's completion by its name alone: each one's file sets it.
    std::vector<std::string> completed = {"fwx", "fwx-station"};
#if FWX_BARE_PC
    completed.push_back("fwx-qemu");
#endif
    for (const std::string& name : completed) {
        const Outcome loaded =
            shell("env -i bash --norc -c '. " + dir_ + "/usr/share/bash-completion/completions/" +
                  name + " && complete -p " + name + "'");
        EXPECT_EQ(loaded.exitCode, 0) << name << ": " << loaded.out;
        EXPECT_NE(loaded.out.find("complete -F _fwx"), std::string::npos) << loaded.out;
    }
#if FWX_BARE_PC
    // The installed fwx-qemu finds its kernel in ../lib/fwx: /? ends the guest with 3.
    const Outcome usage = shell("cd " + dir_ + " && env -i PATH=/usr/bin:/bin HOME=" + dir_ +
                                " ./usr/bin/fwx-qemu /? </dev/null");
    EXPECT_EQ(usage.exitCode, 3) << usage.out;
#endif
}

TEST_F(Package, the_deb_holds_the_binaries_manuals_and_licence_with_their_dependencies_lint_clean) {
    if (!have("dpkg-deb") || !have("dpkg-shlibdeps")) {
        GTEST_SKIP() << "no dpkg-dev";
    }
    const Outcome build = shell(std::string(FWX_CPACK) + " -G DEB --config " + FWX_BINARY_DIR +
                                "/CPackConfig.cmake -B " + dir_);
    ASSERT_EQ(build.exitCode, 0) << build.out;
    const std::string deb = dir_ + "/fwx_" + FWX_PACKAGE_VERSION + "_amd64.deb";
    ASSERT_TRUE(fs::exists(deb)) << build.out;
    const Outcome contents = shell("dpkg-deb -c " + deb);
    for (const char* file :
         {"./usr/bin/fwx\n", "./usr/bin/fwx-modem\n", "./usr/bin/fwx-pack\n",
          "./usr/share/man/man1/fwx.1.gz\n", "./usr/share/man/man1/fwx-modem.1.gz\n",
          "./usr/share/man/man1/fwx-pack.1.gz\n", "./usr/bin/fwx-station\n",
          "./usr/share/man/man1/fwx-station.1.gz\n", "./usr/share/doc/fwx/copyright\n",
          "./usr/share/doc/fwx/changelog.gz\n", "./usr/share/bash-completion/completions/fwx\n",
          "./usr/share/bash-completion/completions/fwx-station\n"}) {
        EXPECT_NE(contents.out.find(file), std::string::npos) << file << contents.out;
    }
#if FWX_DOS
    EXPECT_NE(contents.out.find("./usr/share/fwx/dos/FWX.EXE\n"), std::string::npos)
        << contents.out;
#endif
    std::vector<std::string> debs = {deb};
#if FWX_BARE_PC
    // The bare PC's own package: its kernel where fwx-qemu looks, the boot image, fwx-qemu.
    const std::string barePc = dir_ + "/fwx-pc_" + FWX_PACKAGE_VERSION + "_amd64.deb";
    const Outcome pcContents = shell("dpkg-deb -c " + barePc);
    for (const char* file :
         {"./usr/lib/fwx/fwx-pc\n", "./usr/lib/fwx/fwx-pc-boot.efi\n",
          "./usr/share/fwx/fwx-pc.iso\n", "./usr/bin/fwx-qemu\n",
          "./usr/share/man/man1/fwx-qemu.1.gz\n", "./usr/share/doc/fwx-pc/copyright\n",
          "./usr/share/bash-completion/completions/fwx-qemu -> fwx\n"}) {
        EXPECT_NE(pcContents.out.find(file), std::string::npos) << file << pcContents.out;
    }
    EXPECT_NE(shell("dpkg-deb -f " + barePc + " Depends").out.find("fwx (= "), std::string::npos);
    debs.push_back(barePc);
#endif
#if FWX_PACKAGE_CHECKS
    // A packager's check: no error and no warning (the hardening, the licence, the changelog
    // and the maintainer's address among them).
    // lintian keeps its scratch files under TMPDIR: here, so that they go with the folder.
    const std::string lintianTemp = dir_ + "/lintian-tmp";
    fs::create_directories(lintianTemp);
    for (const std::string& each : debs) {
        const Outcome lint =
            shell("TMPDIR=" + lintianTemp + " lintian --fail-on error,warning " + each);
        EXPECT_EQ(lint.exitCode, 0) << each << "\n" << lint.out;
        std::istringstream lines(lint.out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
        }
    }
#endif
    const Outcome fields = shell("dpkg-deb -f " + deb + " Package Section Depends Description");
    EXPECT_NE(fields.out.find("Package: fwx\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Section: comm\n"), std::string::npos) << fields.out;
    for (const char* library : {"libc6", "libstdc++6", "libtinfo6"}) {
        EXPECT_NE(fields.out.find(library), std::string::npos) << library << fields.out;
    }
    EXPECT_NE(fields.out.find("Description: firmware downloader"), std::string::npos) << fields.out;
}

// The manual page and package checks are a part of the build that configure leaves out on a
// machine without man, mandoc or lintian.
#if FWX_PACKAGE_CHECKS
class ManualPage : public testing::TestWithParam<const char*> {};

TEST_P(ManualPage, renders_without_warnings_within_80_columns_and_lints_clean) {
    const std::string page = std::string(FWX_BINARY_DIR) + "/man/" + GetParam() + ".gz";
    ASSERT_TRUE(fs::exists(page));
    ASSERT_TRUE(have("man") && have("mandoc")) << "configure found man and mandoc";
    // Warnings go to standard error, which alone is kept.
    const Outcome warnings = shell("MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -E UTF-8 -l " +
                                   page + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings.exitCode, 0);
    EXPECT_EQ(warnings.out, "");
    const Outcome lint = shell("gzip -dc " + page + " | mandoc -T lint -W warning");
    EXPECT_EQ(lint.exitCode, 0) << lint.out;
    EXPECT_EQ(lint.out, "");
    // The source as a writer lints it, at every level, style too, in its folder, where the
    // pages' references to one another are found. What mandoc says of the system's own
    // manual database is none of the page's.
    const Outcome style =
        shell(std::string("said=$(cd ") + FWX_SOURCE_DIR + "/man && mandoc -T lint " + GetParam() +
              " 2>&1); code=$?; printf '%s' \"$said\" | "
              "grep -v '^mandoc: outdated mandoc.db'; exit $code");
    EXPECT_EQ(style.exitCode, 0) << style.out;
    EXPECT_EQ(style.out, "");
    // Columns counted in characters: UTF-8 continuation bytes take none.
    const Outcome rendered = shell("MANWIDTH=80 man -E UTF-8 -l " + page + " 2>/dev/null");
    size_t column = 0;
    std::string line;
    for (char c : rendered.out) {
        if (c == '\n') {
            EXPECT_LE(column, 80U) << line;
            column = 0;
            line.clear();
            continue;
        }
        line.push_back(c);
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    const Outcome text = shell("MANWIDTH=80 man -l " + page + " 2>/dev/null");
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES"}) {
        EXPECT_NE(text.out.find(section), std::string::npos) << section;
    }
}

// The statuses a page's EXIT STATUS section lists, one `.It` line each.
std::vector<std::string> exitStatuses(const std::string& page) {
    std::ifstream in(std::string(FWX_SOURCE_DIR) + "/man/" + page);
    std::vector<std::string> statuses;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".Sh ", 0) == 0) {
            inSection = line == ".Sh EXIT STATUS";
        } else if (inSection && line.rfind(".It ", 0) == 0) {
            statuses.push_back(line);
        }
    }
    return statuses;
}

// fwx.html in the Windows packages is rendered from a page of its own, for Windows: it lints
// clean at every level, and it lists the statuses the Linux page lists.
TEST(WindowsManual, lints_clean_and_lists_the_statuses_of_the_linux_page) {
    const Outcome lint = shell(std::string("said=$(cd ") + FWX_SOURCE_DIR +
                               "/man && mandoc -T lint fwx-windows.1 2>&1); code=$?; "
                               "printf '%s' \"$said\" | grep -v '^mandoc: outdated mandoc.db'; "
                               "exit $code");
    EXPECT_EQ(lint.exitCode, 0) << lint.out;
    EXPECT_EQ(lint.out, "");
    const std::vector<std::string> windows = exitStatuses("fwx-windows.1");
    EXPECT_FALSE(windows.empty());
    EXPECT_EQ(windows, exitStatuses("fwx.1"));
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage,
                         testing::Values("fwx.1", "fwx-modem.1", "fwx-pack.1", "fwx-station.1",
                                         "fwx-qemu.1"),
                         [](const testing::TestParamInfo<const char*>& c) {
                             std::string name = c.param;
                             for (char& ch : name) {
                                 if (ch == '.' || ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });
#endif

}  // namespace

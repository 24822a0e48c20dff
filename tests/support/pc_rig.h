// A PC model for tests: a machine in virtual time with a captured console and a fresh
// temporary working folder, which runs a program's entry point and keeps what the run left
// behind: the exit code, the standard output bytes, the direct console bytes, the screen
// cells, the vectors and the mask register.
//
// Use:
//   PcRig rig;                             // redirected standard output (512-byte blocks)
//   rig.console().pressOnDemand("Y");      // keys, before the run
//   rig.writeFile("tvk.cfg", "ATZ\r\n");   // files the program may open, before the run
//   rig.run(fwxMain, {"/c=1"});            // argv[0] is "FWX"
//   EXPECT_EQ(rig.stdoutBytes(), "...");
//
// Devices (a UART, a simulated modem) are attached to rig.machine() before run() and must be
// destroyed before the rig. One rig, one run: a second run() on the same rig continues on the
// same machine (its clock, vectors and mask register as the first run left them). The
// program's own module state is not the rig's business: the program resets it at the start
// of every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "support/scratch_folder.h"

struct PcRigOptions {
    // Standard output is the console (unbuffered, drawn on the screen) instead of redirected.
    bool stdoutIsConsole = false;
    // The machine's configuration; its workingDirectory is replaced by the rig's folder.
    pc::MachineConfig config;
};

class PcRig {
  public:
    PcRig();
    explicit PcRig(const PcRigOptions& options);
    // Removes the working folder and everything in it.
    ~PcRig();
    PcRig(const PcRig&) = delete;
    PcRig& operator=(const PcRig&) = delete;

    pc::Machine& machine() { return *machine_; }
    pc::CapturedConsole& console() { return *console_; }

    // The temporary working folder text files are opened in.
    const std::string& folder() const { return folder_.path(); }
    // Writes a file of exactly these bytes into the working folder.
    void writeFile(const std::string& name, const std::string& bytes) const;

    // Runs `entry` with argv[0] "FWX" followed by `args`; returns the DOS exit code.
    int run(int (*entry)(int, char**), const std::vector<std::string>& args = {});

    int exitCode() const { return exitCode_; }
    const std::string& stdoutBytes() const { return console_->stdoutBytes(); }
    const std::string& directConsoleBytes() const { return console_->directConsoleBytes(); }
    // The cell at (column, row), counted from 1.
    const pc::ScreenCell& cell(uint8_t column, uint8_t row) const;
    // A screen row's characters, trailing blanks removed.
    std::string screenRow(uint8_t row) const;
    InterruptHandler vector(uint8_t number) const { return machine_->vector(number); }
    uint8_t imr() { return machine_->pic().imr(); }
    pc::Picos now() const { return machine_->now(); }

  private:
    fwxtest::ScratchFolder folder_;
    pc::CapturedConsole* console_ = nullptr;  // owned by the machine
    std::unique_ptr<pc::Machine> machine_;
    int exitCode_ = -1;
};

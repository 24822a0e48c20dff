/*
 * Joins a machine, a captured console and a scratch folder into one rig, then passes runs and
 * screen reads on to the machine. The machine owns the console, and the rig keeps a plain pointer
 * to it, valid only while machine_ lives.
 */
#include "support/pc_rig.h"

#include <cstdio>
#include <fstream>

#ifdef _WIN32
#include "machines/host/windows/windows_real_time.h"
using RigRealTime = host::WindowsRealTime;
#elif defined(__EMSCRIPTEN__)
#include "machines/host/web/web_real_time.h"
using RigRealTime = host::WebRealTime;
#else
#include "machines/host/posix/real_time.h"
using RigRealTime = host::HostRealTime;
#endif
#include "machines/pc/screen.h"

PcRig::PcRig() : PcRig(PcRigOptions{}) {}

PcRig::PcRig(const PcRigOptions& options) : folder_("rig") {
    pc::MachineConfig config = options.config;
    config.workingDirectory = folder_.path();
    auto console = std::make_unique<pc::CapturedConsole>(options.stdoutIsConsole);
    // Taken before the move below, which leaves `console` empty.
    console_ = console.get();
    std::unique_ptr<pc::RealTimeSource> realTime;
    if (config.clock == pc::ClockMode::Real) {
        // In other clock modes the pointer stays null, so the machine is given no real-time
        // source.
        realTime = std::make_unique<RigRealTime>();
    }
    machine_ = std::make_unique<pc::Machine>(config, std::move(console), std::move(realTime));
}

PcRig::~PcRig() {
    // The machine goes first: it may hold files of the folder open.
    machine_.reset();
}

void PcRig::writeFile(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps the bytes exact: in text mode Windows would turn "\r\n" into CR CR LF.
    std::ofstream out(folder_.file(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int PcRig::run(int (*entry)(int, char**), const std::vector<std::string>& args) {
    std::vector<std::string> argv{"FWX"};
    argv.insert(argv.end(), args.begin(), args.end());
    // exitCode_ keeps its initial -1 until a first run returns.
    exitCode_ = machine_->run(entry, argv);
    return exitCode_;
}

const pc::ScreenCell& PcRig::cell(uint8_t column, uint8_t row) const {
    return machine_->screen().cell(column, row);
}

std::string PcRig::screenRow(uint8_t row) const {
    return machine_->screen().rowText(row);
}

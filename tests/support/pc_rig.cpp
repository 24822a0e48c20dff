#include "support/pc_rig.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/host/real_time.h"
#include "platform/pc/screen.h"

namespace {

std::string makeFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fwx-rig-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    return pattern;
}

}  // namespace

PcRig::PcRig() : PcRig(PcRigOptions{}) {}

PcRig::PcRig(const PcRigOptions& options) : folder_(makeFolder()) {
    pc::MachineConfig config = options.config;
    config.workingDirectory = folder_;
    auto console = std::make_unique<pc::CapturedConsole>(options.stdoutIsConsole);
    console_ = console.get();
    std::unique_ptr<pc::RealTimeSource> realTime;
    if (config.clock == pc::ClockMode::Real) {
        realTime = std::make_unique<host::HostRealTime>();
    }
    machine_ = std::make_unique<pc::Machine>(config, std::move(console), std::move(realTime));
}

PcRig::~PcRig() {
    machine_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void PcRig::writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(folder_ + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int PcRig::run(int (*entry)(int, char**), const std::vector<std::string>& args) {
    std::vector<std::string> argv{"FWX"};
    argv.insert(argv.end(), args.begin(), args.end());
    exitCode_ = machine_->run(entry, argv);
    return exitCode_;
}

const pc::ScreenCell& PcRig::cell(uint8_t column, uint8_t row) const {
    return machine_->screen().cell(column, row);
}

std::string PcRig::screenRow(uint8_t row) const {
    return machine_->screen().rowText(row);
}

// Real ttys under load: whole downloads at 115,200 bit/s over ptys in real time while every
// core of the machine is kept busy by the test.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/fwx_process.h"
#include "support/standalone_modem.h"

namespace {

// The cores this process may run on (taskset narrows them), which its children share.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// One busy process per usable core, at the same priority as fwx, for as long as it lives;
// each also ends by itself after `seconds`, should the test never stop it.
class CpuLoad {
  public:
    explicit CpuLoad(unsigned seconds) {
        const unsigned cores = usableCores();
        for (unsigned i = 0; i < cores; ++i) {
            fwxtest::ChildProcess worker(fwxtest::Command([seconds]() -> int {
                alarm(seconds);
                volatile uint64_t spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }));
            if (worker.started()) {
                workers_.push_back(std::move(worker));
            }
        }
    }

    size_t workers() const { return workers_.size(); }

  private:
    std::vector<fwxtest::ChildProcess> workers_;
};

// Downloads of `payload` to `count` modems at once under a full CPU load; every one must
// succeed, with every byte in the modem's flash. The stream may slow; nothing may be lost.
void downloadsUnderLoad(size_t count, hostrun::Payload payload, double modemCodeBytes) {
    struct Download {
        std::unique_ptr<hostrun::StandaloneModem> modem;
        std::unique_ptr<hostrun::FwxProcess> fwx;
    };
    std::vector<Download> downloads;
    for (size_t i = 0; i < count; ++i) {
        Download d;
        d.modem =
            std::make_unique<hostrun::StandaloneModem>("", "load-" + std::to_string(i), payload);
        ASSERT_FALSE(d.modem->pty.empty());
        downloads.push_back(std::move(d));
    }
    const CpuLoad load(180);
    ASSERT_GT(load.workers(), 0u);
    for (Download& d : downloads) {
        d.fwx = std::make_unique<hostrun::FwxProcess>(
            std::vector<std::string>{"/q", "/b=115200"},
            hostrun::Variables{{"FWX_COM2", d.modem->pty}}, payload);
    }
    for (Download& d : downloads) {
        const hostrun::FwxOutcome run = d.fwx->finish(120);
        const std::string report = d.modem->stop();
        SCOPED_TRACE(d.modem->pty);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(hostrun::reportNumber(report, "stage 2 stream bytes"), modemCodeBytes) << report;
        EXPECT_NE(report.find("stage 1 flash matched: yes"), std::string::npos) << report;
        EXPECT_NE(report.find("stage 2 flash matched: yes"), std::string::npos) << report;
        // The modem's 2,048-byte buffer and XOFF at 1,536 leave 512 bytes after an XOFF.
        EXPECT_LE(hostrun::reportNumber(report, "most bytes after xoff"), 512) << report;
    }
}

// The as-built payload, 28 s of line.
TEST(PtyLoad, a_download_at_115200_succeeds_while_every_core_is_busy) {
    downloadsUnderLoad(1, hostrun::Payload::AsBuilt, 322851);
}

TEST(PtyLoad, sixteen_downloads_at_once_succeed_while_every_core_is_busy) {
    downloadsUnderLoad(16, hostrun::Payload::Short, 23144);
}

}  // namespace

// The system-call table of fwx built for the fault device tests: the system's own calls, with
// the faults that FWX_TEST_FAULTS lists (support/fault_calls.h) on the devices fwx opens.
// Defining systemCalls() here keeps the host library's own from being linked.
#include <cstdio>
#include <cstdlib>

#include "support/fault_calls.h"

namespace host {

SystemCalls& systemCalls() {
    static fwxtest::FaultCalls calls = [] {
        const char* text = std::getenv("FWX_TEST_FAULTS");
        fwx::Result<std::vector<fwxtest::Fault>> faults =
            fwxtest::parseDeviceFaults(text != nullptr ? text : "");
        if (!faults) {
            std::fprintf(stderr, "fwx: FWX_TEST_FAULTS: %s\n", faults.failure().message.c_str());
            std::exit(2);
        }
        return fwxtest::FaultCalls(faults.take());
    }();
    return calls;
}

}  // namespace host

// The call table of fwx.exe built for the fault device tests: the system's own calls, with the
// faults that FWX_TEST_FAULTS lists (fault_com_calls.h) on the port fwx.exe opens. Defining
// comCalls() here keeps the host library's own from being linked.
#include <cstdio>
#include <cstdlib>

#include "fault_com_calls.h"

namespace host {

ComCalls& comCalls() {
    static fwxtest::FaultComCalls calls = [] {
        const char* text = std::getenv("FWX_TEST_FAULTS");
        fwx::Result<std::vector<fwxtest::Fault>> faults =
            fwxtest::parseComFaults(text != nullptr ? text : "");
        if (!faults) {
            std::fprintf(stderr, "fwx: FWX_TEST_FAULTS: %s\n", faults.failure().message.c_str());
            std::exit(2);
        }
        return fwxtest::FaultComCalls(faults.take());
    }();
    return calls;
}

}  // namespace host

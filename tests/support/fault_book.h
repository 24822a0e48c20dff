// The faults a test device goes through, whichever system's calls it fails: a list parsed from
// text, and the count of each step's calls that says when a call fails.
//
// A fault is "STEP:ERROR", optionally "@N" (after N calls of that step went through) and "xK"
// (K calls fail, then the step works again); without xK every later call of the step fails.
// Several are joined with commas: "write:EIO@200", "read:EINTRx5". A fault that fails for good
// with an error that means the device is gone takes the device away: from then every call on it
// fails with that error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace fwxtest {

struct Fault {
    std::string step;
    int error = 0;
    uint32_t after = 0;           // calls of the step that go through first
    uint32_t times = UINT32_MAX;  // calls that fail then; UINT32_MAX: every later one
};

struct NamedError {
    const char* name;
    int error;
};

// The faults of `text`, each of one of `steps` with one of `errors`; the failure names what is
// wrong.
fwx::Result<std::vector<Fault>> parseFaults(const std::string& text,
                                            const std::vector<std::string>& steps,
                                            const std::vector<NamedError>& errors);

class FaultBook {
  public:
    // `gone` lists the errors that, failing for good, take the device away.
    FaultBook(std::vector<Fault> faults, std::vector<int> gone) : gone_(std::move(gone)) {
        for (Fault& fault : faults) {
            faults_.push_back(Armed{std::move(fault)});
        }
    }

    // Counts a call of `step`, on the device when `onDevice` (a call on a device that is gone
    // fails with its error): the error it fails with, 0 when it goes through.
    int call(const std::string& step, bool onDevice = true) {
        if (onDevice && goneError_ != 0) {
            return goneError_;
        }
        int error = 0;
        for (Armed& armed : faults_) {
            if (armed.fault.step != step) {
                continue;
            }
            ++armed.calls;
            if (error == 0 && armed.calls > armed.fault.after && armed.failed < armed.fault.times) {
                ++armed.failed;
                error = armed.fault.error;
                if (armed.fault.times == UINT32_MAX && takesAway(error)) {
                    goneError_ = error;
                }
            }
        }
        return error;
    }
    // Whether the next call of `step` would fail with `error`, without counting it.
    bool failsNext(const std::string& step, int error) const {
        for (const Armed& armed : faults_) {
            if (armed.fault.step == step && armed.fault.error == error &&
                armed.calls >= armed.fault.after && armed.failed < armed.fault.times) {
                return true;
            }
        }
        return false;
    }
    // The error every call gives once the device is gone; 0 while it is there.
    int goneError() const { return goneError_; }

  private:
    struct Armed {
        Fault fault;
        uint32_t calls = 0;
        uint32_t failed = 0;
    };
    bool takesAway(int error) const {
        for (const int each : gone_) {
            if (each == error) {
                return true;
            }
        }
        return false;
    }

    std::vector<Armed> faults_;
    std::vector<int> gone_;
    int goneError_ = 0;
};

}  // namespace fwxtest

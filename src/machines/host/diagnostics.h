// Where the host layer says what it did and what went wrong: one line each on standard
// error, after the program's name ("fwx: /dev/ttyUSB0: hung up ..."). The executable's main
// owns the one sink of a run and hands it to what it builds; devices and attachments say
// things through it rather than printing them, and what they say under a key (a device's
// speed complaint, for instance) is said once however often it happens.
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "machines/host/failure.h"

namespace host {

class Diagnostics {
  public:
    // Lines go to `out` (standard error unless a test captures them), after "`program`: ".
    explicit Diagnostics(std::string program, std::FILE* out = stderr);

    const std::string& program() const { return program_; }

    void say(const std::string& line);
    // As say(), unless something was already said under `key`.
    void sayOnce(const std::string& key, const std::string& line);
    // Says why `failure` happened; returns its exit status.
    int report(const Failure& failure);

  private:
    std::string program_;
    std::FILE* out_;
    std::set<std::string> said_;
};

}  // namespace host

/*
 * Writes each message as one prefixed line and flushes it at once; sayOnce() and report() both go
 * through say().
 */
#include "machines/host/diagnostics.h"

#include <utility>

namespace host {

Diagnostics::Diagnostics(std::string program, std::FILE* out)
    : program_(std::move(program)), out_(out) {}

void Diagnostics::say(const std::string& line) {
    std::fprintf(out_, "%s: %s\n", program_.c_str(), line.c_str());
    std::fflush(out_);
}

void Diagnostics::sayOnce(const std::string& key, const std::string& line) {
    // The insert succeeds only for a new key, so a later line is dropped even when its text
    // differs.
    if (said_.insert(key).second) {
        say(line);
    }
}

int Diagnostics::report(const Failure& failure) {
    say(failure.message);
    return failure.status;
}

}  // namespace host

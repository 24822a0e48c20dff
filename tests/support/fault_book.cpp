#include "support/fault_book.h"

namespace fwxtest {

namespace {

// Reads the digits at `at` of `text` into `value`; false when there are none.
bool number(const std::string& text, size_t& at, uint32_t& value) {
    const size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
    }
    return at > start;
}

}  // namespace

fwx::Result<std::vector<Fault>> parseFaults(const std::string& text,
                                            const std::vector<std::string>& steps,
                                            const std::vector<NamedError>& errors) {
    std::vector<Fault> faults;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = item.find(':');
        Fault fault;
        fault.step = item.substr(0, colon);
        bool known = false;
        for (const std::string& step : steps) {
            known = known || step == fault.step;
        }
        if (colon == std::string::npos || !known) {
            return fwx::Failure{"not a fault: " + item};
        }
        size_t at = colon + 1;
        const size_t nameEnd = item.find_first_of("@x", at);
        const std::string name = item.substr(at, nameEnd - at);
        bool named = false;
        for (const NamedError& entry : errors) {
            if (name == entry.name) {
                fault.error = entry.error;
                named = true;
            }
        }
        if (!named) {
            return fwx::Failure{"not an error this device gives: " + item};
        }
        at = nameEnd == std::string::npos ? item.size() : nameEnd;
        while (at < item.size()) {
            const char mark = item[at++];
            uint32_t value = 0;
            if ((mark != '@' && mark != 'x') || !number(item, at, value)) {
                return fwx::Failure{"not a fault: " + item};
            }
            (mark == '@' ? fault.after : fault.times) = value;
        }
        faults.push_back(fault);
    }
    return faults;
}

}  // namespace fwxtest

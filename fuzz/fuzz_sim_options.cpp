// The simulated modem's option text, as after "sim:" in a port variable and as fwx-modem joins
// its arguments: every text is either taken, with settings the modem can run on, or refused
// with a message that quotes what was wrong.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "modem/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string shown = fuzz::printable(std::string(text));
    modem::Settings settings;
    const fwx::Status parsed = modem::parseOptions(text, settings);
    if (!parsed) {
        const std::string& error = parsed.failure().message;
        fuzz::require(error.rfind("simulated modem: ", 0) == 0, "a refusal without its subject",
                      error);
        const size_t quote = error.find('\'');
        if (quote != std::string::npos) {
            const size_t end = error.rfind('\'');
            const std::string quoted = error.substr(quote + 1, end - quote - 1);
            fuzz::require(end > quote && text.find(quoted) != std::string_view::npos,
                          "a refusal quoting what the text does not hold", error + " for " + shown);
        }
        return 0;
    }
    fuzz::require(settings.lowWater < settings.highWater && settings.highWater <= settings.rxBuffer,
                  "flow-control marks the buffer cannot hold", shown);
    fuzz::require(settings.flashRate > 0, "a flash that is never written", shown);
    fuzz::require(settings.bitErrorRate >= 0.0 && settings.bitErrorRate <= 1.0,
                  "a bit error rate that is no probability", shown);
    return 0;
}

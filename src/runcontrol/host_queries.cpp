#include "runcontrol/host_queries.h"

#include "images/crc.h"
#include "images/images.h"
#include "runcontrol/options.h"
#include "runrecords/records.h"

int chosenUart(int argc, const char* const* argv, uint16_t& basePort, uint8_t& irq) {
    runRecordsReset();
    StatusNumber scan = ST_PROCEED;
    for (int i = 1; i < argc && scan == ST_PROCEED; ++i) {
        scan = checkOption(argv[i]);
    }
    basePort = LinkSettings.basePort;
    irq = LinkSettings.irq;
    const bool intact = imageCrc() == expectedModemCodeCrc;
    runRecordsReset();
    crcReset();
    return scan == ST_PROCEED && intact ? 1 : 0;
}

int carriesTestImage() {
    return payloadIsTestImage() ? 1 : 0;
}

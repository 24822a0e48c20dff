#include "runrecords/records.h"

namespace {

constexpr LinkSettingsRecord kLoadTimeLinkSettings{2, 3, 0x2F8, 576, 2};
constexpr RunFlagsRecord kLoadTimeRunFlags{1, 0};

}  // namespace

StatusNumber RunStatus = ST_PROCEED;
LinkSettingsRecord LinkSettings = kLoadTimeLinkSettings;
RunFlagsRecord RunFlags = kLoadTimeRunFlags;

void runRecordsReset() {
    RunStatus = ST_PROCEED;
    LinkSettings = kLoadTimeLinkSettings;
    RunFlags = kLoadTimeRunFlags;
}

/*
 * Locates and reads the station files through the shared settings code, then has the parser turn
 * their text into port settings; a failed read returns before parsing.
 */
#include "machines/host/posix/station_config.h"

#include "common/posix/settings_file.h"
#include "machines/host/station_text.h"

namespace host {

std::vector<std::string> stationFilePaths() {
    return fwx::configFilePaths("fwx/ports.conf");
}

Status readStationFile(const std::string& path, std::vector<PortSetting>& settings) {
    Result<std::string> text = fwx::readSettingsFile(path, kMaxStationFileBytes);
    if (!text) {
        return badSetting(text.failure().message);
    }
    return parseStationText(path, *text, settings);
}

}  // namespace host

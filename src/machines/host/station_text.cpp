#include "machines/host/station_text.h"

#include "common/setting_lines.h"

namespace host {

Status parseStationText(const std::string& path, const std::string& text,
                        std::vector<PortSetting>& settings) {
    Result<std::vector<fwx::SettingLine>> lines = fwx::settingLines(path, text);
    if (!lines) {
        return badSetting(lines.failure().message);
    }
    std::vector<PortSetting> read;
    std::vector<size_t> lineOf;
    for (const fwx::SettingLine& line : *lines) {
        const std::string where = path + ":" + std::to_string(line.number);
        Result<PortSetting> parsed = parsePortSetting(line.text);
        if (!parsed) {
            return badSetting(where + ": " + parsed.failure().message);
        }
        PortSetting setting = parsed.take();
        for (size_t i = 0; i < read.size(); ++i) {
            if (read[i].base == setting.base) {
                return badSetting(where + ": " + portName(setting.base) +
                                  " is already set on line " + std::to_string(lineOf[i]));
            }
        }
        setting.source = where;
        read.push_back(setting);
        lineOf.push_back(line.number);
    }
    settings.insert(settings.end(), read.begin(), read.end());
    return {};
}

}  // namespace host

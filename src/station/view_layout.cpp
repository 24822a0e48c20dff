#include "station/view_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "station/slots.h"

namespace station {
namespace {

// The name and the device share these columns: the name takes what the longest needs (8 at
// least, 16 at most), the device the rest.
constexpr size_t kNameAndDevice = 23;
constexpr size_t kLeastNameWidth = 8;
constexpr size_t kStateWidth = 11;
constexpr size_t kBarCells = 14;
// What the bar, the share, the bytes and the rate take together, where an outcome's words go.
constexpr size_t kNoteWidth = kBarCells + 1 + 4 + 1 + 7 + 1 + 8;

// `text` cut or padded to `width` columns.
std::string fitted(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// The last part of a device's path, its end kept when it is too long: by-path names differ
// in their last characters.
std::string deviceText(const std::string& device, size_t width) {
    size_t cut = device.find_last_of("/\\");
    // A number alone ("/dev/pts/3") says more with its folder.
    if (cut != std::string::npos && cut > 0 &&
        device.find_first_not_of("0123456789", cut + 1) == std::string::npos) {
        cut = device.find_last_of("/\\", cut - 1);
    }
    const std::string last = cut == std::string::npos ? device : device.substr(cut + 1);
    return last.size() <= width ? last : "~" + last.substr(last.size() - width + 1);
}

std::string bar(int percent) {
    const size_t full = percent < 0 ? 0 : static_cast<size_t>(percent) * kBarCells / 100;
    return std::string(full, '#') + std::string(kBarCells - full, '.');
}

std::string rateText(double rate) {
    if (rate <= 0) {
        return "";
    }
    char text[16];
    if (rate >= 1000) {
        std::snprintf(text, sizeof text, "%.1fk/s", rate / 1000);
    } else {
        std::snprintf(text, sizeof text, "%.0f/s", rate);
    }
    return text;
}

// What an outcome or a slot that does not stream shows in place of its bar.
std::string noteOf(const SlotLine& slot) {
    switch (slot.phase) {
        case Phase::Starting:
            return slot.note.empty() ? "waking the modem" : slot.note;
        case Phase::Script:
            return "playing the script";
        case Phase::Settling:
            return "unit plugged in";
        default:
            return slot.note;
    }
}

bool streams(Phase phase) {
    return phase == Phase::Loader || phase == Phase::ModemCode || phase == Phase::Ok;
}

}  // namespace

std::string printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            c = '?';
        }
    }
    return out;
}

std::string clockText(double seconds) {
    const long whole = seconds < 0 ? 0 : static_cast<long>(seconds);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

size_t nameWidth(const std::vector<SlotLine>& slots) {
    size_t width = kLeastNameWidth;
    for (const SlotLine& slot : slots) {
        width = std::max(width, std::min(slot.name.size(), kMaxSlotName));
    }
    return width;
}

std::string slotLineText(const SlotLine& slot, int width, size_t nameColumns) {
    const size_t deviceColumns = kNameAndDevice - 1 - nameColumns;
    std::string line = fitted(printable(slot.name), nameColumns) + " " +
                       fitted(printable(deviceText(slot.device, deviceColumns)), deviceColumns) +
                       " " + fitted(phaseWord(slot.phase), kStateWidth) + " ";
    const std::string note = noteOf(slot);
    if (streams(slot.phase) && note.empty()) {
        char share[16];
        std::snprintf(share, sizeof share, "%3d%%", std::max(slot.percent, 0));
        line += bar(slot.percent) + " " + share + " " + fitted(std::to_string(slot.bytes), 7) +
                " " + fitted(rateText(slot.rate), 8);
    } else {
        line += fitted(printable(note), kNoteWidth);
    }
    line += " " + (slot.elapsed >= 0 ? clockText(slot.elapsed) : std::string());
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line.substr(0, width > 0 ? static_cast<size_t>(width) : 0);
}

std::vector<std::string> viewLines(const ViewTotals& totals, const std::vector<SlotLine>& slots,
                                   int width, int height, size_t page) {
    // The last column is never written: a terminal that wraps there would scroll the view.
    const int columns = std::max(width - 1, 1);
    std::vector<std::string> lines;
    char header[160];
    std::snprintf(header, sizeof header, "fwx-station  OK %d  failed %d  running %d  waiting %d",
                  totals.ok, totals.failed, totals.running, totals.waiting);
    std::string head = header;
    if (totals.unitsPerHour >= 0) {
        head += "  " + std::to_string(std::lround(totals.unitsPerHour)) + "/h";
    }
    head += "  " + clockText(totals.elapsed);
    lines.push_back(head.substr(0, static_cast<size_t>(columns)));
    if (height < 2) {
        return lines;
    }
    const size_t rows = static_cast<size_t>(height);
    std::vector<size_t> shown;
    std::string footer = printable(totals.message);
    if (slots.size() + 1 + (footer.empty() ? 0 : 1) <= rows) {
        for (size_t i = 0; i < slots.size(); ++i) {
            shown.push_back(i);
        }
    } else {
        // One row for the header, one for the operator's line.
        const size_t room = rows >= 3 ? rows - 2 : 0;
        std::vector<size_t> running;
        std::vector<size_t> others;
        for (size_t i = 0; i < slots.size(); ++i) {
            (isRunning(slots[i].phase) ? running : others).push_back(i);
        }
        shown.assign(running.begin(),
                     running.begin() + static_cast<long>(std::min(room, running.size())));
        const size_t left = room - shown.size();
        size_t pages = 1;
        if (left > 0 && !others.empty()) {
            pages = (others.size() + left - 1) / left;
            // The last page is filled from the first, so that no row stays empty.
            const size_t first = page % pages * left;
            for (size_t i = 0; i < left && i < others.size(); ++i) {
                shown.push_back(others[(first + i) % others.size()]);
            }
        }
        std::sort(shown.begin(), shown.end());
        if (footer.empty()) {
            footer = std::to_string(shown.size()) + " of " + std::to_string(slots.size()) +
                     " slots shown";
            if (running.size() > room) {
                footer += ": " + std::to_string(running.size() - room) + " running not shown";
            } else {
                footer += ", every running one among them";
                if (pages > 1) {
                    footer += "; the others in turn (" + std::to_string(page % pages + 1) + " of " +
                              std::to_string(pages) + ")";
                }
            }
        }
    }
    const size_t names = nameWidth(slots);
    for (const size_t i : shown) {
        lines.push_back(slotLineText(slots[i], columns, names));
    }
    if (!footer.empty() && lines.size() < rows) {
        lines.push_back(footer.substr(0, static_cast<size_t>(columns)));
    }
    return lines;
}

}  // namespace station

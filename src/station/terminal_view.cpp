#include "station/terminal_view.h"

#include <algorithm>

#include "station/view_layout.h"

namespace station {
namespace {

// Redraws come at most this often, however often the station has news.
constexpr double kLeastGap = 0.1;
// With more slots than rows, the slots that do not run are shown a page at a time, this long.
constexpr double kPageSeconds = 3.0;

}  // namespace

TerminalView::TerminalView(TerminalControls controls, Writer write,
                           std::function<std::pair<int, int>()> size, std::function<void()> restore)
    : controls_(std::move(controls)),
      write_(std::move(write)),
      size_(std::move(size)),
      restore_(std::move(restore)) {}

void TerminalView::update(const ViewTotals& totals, const std::vector<SlotLine>& slots, double now,
                          const std::string&) {
    if (closed_ || (!fresh_ && lastDraw_ >= 0 && now - lastDraw_ < kLeastGap)) {
        return;
    }
    if (now - pageStarted_ >= kPageSeconds) {
        pageStarted_ = now;
        ++page_;
    }
    lastDraw_ = now;
    const auto [columns, rows] = size_();
    const std::vector<std::string> lines = viewLines(totals, slots, columns, rows, page_);
    std::string out;
    if (!open_) {
        open_ = true;
        out.append(controls_.enter);
        out.append(controls_.hideCursor);
    }
    if (fresh_) {
        fresh_ = false;
        out += controls_.clearScreen;
        drawn_.assign(lines.size(), std::string());
        drawn_.resize(static_cast<size_t>(rows > 0 ? rows : 0));
        // A newline differs from any line of the view: each is drawn on the cleared screen.
        for (size_t i = 0; i < drawn_.size() && i < lines.size(); ++i) {
            drawn_[i].assign(1, '\n');
        }
    }
    const size_t count = std::max(lines.size(), drawn_.size());
    for (size_t i = 0; i < count && i < static_cast<size_t>(rows); ++i) {
        const std::string line = i < lines.size() ? lines[i] : std::string();
        if (i < drawn_.size() && drawn_[i] == line) {
            continue;
        }
        out.append(controls_.moveTo(static_cast<int>(i), 0));
        out.append(line);
        if (!controls_.clearToEnd.empty()) {
            out += controls_.clearToEnd;
        } else if (i < drawn_.size() && drawn_[i].size() > line.size()) {
            out += std::string(drawn_[i].size() - line.size(), ' ');
        }
        if (i >= drawn_.size()) {
            drawn_.resize(i + 1);
        }
        drawn_[i] = line;
    }
    if (!out.empty()) {
        write_(out);
    }
}

void TerminalView::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (open_) {
        // Below the view on a terminal without an alternate screen.
        const int below = static_cast<int>(drawn_.size());
        write_((controls_.leave.empty() ? controls_.moveTo(below, 0) : controls_.leave) +
               controls_.showCursor);
    }
    if (restore_) {
        restore_();
    }
}

}  // namespace station

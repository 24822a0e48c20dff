// The live view: the header, one line per slot and the operator's line, redrawn in place on
// the station's terminal. Only the lines that changed are written again, at most ten times a
// second, and the clocks move once a second.
//
// The host gives the terminal's own control strings (terminfo on POSIX, the console's
// virtual terminal sequences on Windows) and its size; the text between them is printable
// ASCII only (view_layout.h).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "station/station_display.h"

namespace station {

struct TerminalControls {
    std::function<std::string(int row, int column)> moveTo;  // zero-based
    std::string clearToEnd;   // of the line; empty: the line is padded with blanks instead
    std::string clearScreen;  // and the cursor home
    std::string enter;        // the terminal's alternate screen, where it has one
    std::string leave;
    std::string hideCursor;
    std::string showCursor;
};

class TerminalView : public StationDisplay {
  public:
    // `size` gives the columns and rows of the terminal now; `restore` puts back what the
    // host changed for the view (the terminal's echo), after the view has left.
    TerminalView(TerminalControls controls, Writer write, std::function<std::pair<int, int>()> size,
                 std::function<void()> restore = {});
    ~TerminalView() override { close(); }
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    void update(const ViewTotals& totals, const std::vector<SlotLine>& slots, double now,
                const std::string& timeOfDay) override;
    void resized() override { fresh_ = true; }
    double tick() const override { return 1.0; }
    void close() override;
    bool live() const override { return true; }

  private:
    TerminalControls controls_;
    Writer write_;
    std::function<std::pair<int, int>()> size_;
    std::function<void()> restore_;
    std::vector<std::string> drawn_;
    bool open_ = false;
    bool fresh_ = true;
    bool closed_ = false;
    double lastDraw_ = -1;
    double pageStarted_ = 0;
    size_t page_ = 0;
};

}  // namespace station

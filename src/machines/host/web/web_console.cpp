#include "machines/host/web/web_console.h"

#include <cstdio>

#include "machines/host/web/page_imports.h"
#include "machines/host/web/web_real_time.h"
#include "machines/pc/keyboard.h"
#include "machines/pc/screen.h"

namespace host {

namespace {

constexpr double kRefreshMs = 16;
// The scan code byte that marks a key of its own kind rather than a scan code.
constexpr uint8_t kSpecialKey = 0xFF;
constexpr uint8_t kCtrlBreak = 1;
constexpr uint8_t kCtrlAltDel = 2;

}  // namespace

WebConsole::WebConsole() : page_(fwx_host_has_page() != 0), madeUp_(pc::Keystroke::ofChar('N')) {}

WebConsole::~WebConsole() {
    stop();
}

void WebConsole::start(pc::Machine& machine) {
    machine_ = &machine;
    if (page_) {
        WebRealTime::of(machine).add(this);
        dirty_ = true;
        publish();
    }
}

void WebConsole::stop() {
    if (machine_ == nullptr) {
        return;
    }
    if (page_) {
        publish();
        WebRealTime::of(*machine_).remove(this);
    } else {
        std::fflush(stdout);
    }
    machine_ = nullptr;
}

void WebConsole::writeStdout(const uint8_t* bytes, size_t count) {
    if (page_) {
        // The machine has drawn them in the cells.
        changed();
        return;
    }
    std::fwrite(bytes, 1, count, stdout);
}

void WebConsole::screenCharacter(uint8_t /*character*/, uint8_t /*attribute*/) {
    changed();
}

void WebConsole::screenClear(uint8_t /*attribute*/) {
    changed();
}

void WebConsole::screenCursor(uint8_t /*column*/, uint8_t /*row*/) {
    changed();
}

void WebConsole::screenCursorShape(bool /*visible*/) {
    changed();
}

void WebConsole::screenRestoreMode() {
    changed();
}

void WebConsole::screenScroll() {
    changed();
}

void WebConsole::changed() {
    if (!page_) {
        return;
    }
    // The machine may report a change before its cells show it: what is published now may
    // miss it, so the screen stays due for the next picture (at the next wait, at the end).
    dirty_ = true;
    if (fwx_host_now_ms() - lastPublishMs_ >= kRefreshMs) {
        publish();
        dirty_ = true;
    }
}

void WebConsole::publish() {
    if (!dirty_ || machine_ == nullptr) {
        return;
    }
    const pc::Screen& screen = machine_->screen();
    uint8_t cells[pc::Screen::kRows * pc::Screen::kColumns * 2];
    size_t at = 0;
    for (uint8_t row = 1; row <= pc::Screen::kRows; ++row) {
        for (uint8_t column = 1; column <= pc::Screen::kColumns; ++column) {
            const pc::ScreenCell& cell = screen.cell(column, row);
            cells[at++] = cell.character;
            cells[at++] = cell.attribute;
        }
    }
    fwx_screen_publish(cells, screen.cursorColumn(), screen.cursorRow(),
                       screen.cursorVisible() ? 1 : 0);
    dirty_ = false;
    lastPublishMs_ = fwx_host_now_ms();
}

pc::Keystroke WebConsole::keystrokeFor(uint8_t scanCode, uint8_t character) {
    if (scanCode == kSpecialKey && character == kCtrlBreak) {
        return pc::Keystroke::ctrlBreak();
    }
    if (scanCode == kSpecialKey && character == kCtrlAltDel) {
        return pc::Keystroke::ctrlAltDel();
    }
    if (scanCode == 0) {
        return pc::Keystroke::ofChar(character);
    }
    pc::Keystroke key;
    key.scanCode = scanCode;
    key.character = character;
    return key;
}

bool WebConsole::readKeys(pc::Machine& machine) {
    uint8_t keys[64];
    bool any = false;
    for (;;) {
        const int32_t count = fwx_keys_read(keys, static_cast<int32_t>(sizeof keys));
        if (count <= 0) {
            return any;
        }
        for (int32_t i = 0; i + 1 < count; i += 2) {
            machine.keyboard().press(keystrokeFor(keys[i], keys[i + 1]));
        }
        any = true;
    }
}

void WebConsole::pollKeys(pc::Machine& machine) {
    if (page_) {
        readKeys(machine);
    }
}

void WebConsole::waitForKey(pc::Machine& machine) {
    if (!page_) {
        madeUp_.press(machine);
        return;
    }
    // A bounded wait: the machine keeps its clock and its events going between two calls.
    constexpr double kWaitSliceMicros = 50'000;
    publish();
    if (!readKeys(machine)) {
        fwx_host_wait(kWaitSliceMicros);
        readKeys(machine);
    }
}

HostHandle WebConsole::hostHandle() const {
    return web::kKeysHandle;
}

uint8_t WebConsole::hostInterest() const {
    return page_ ? interest::kRead : 0;
}

void WebConsole::hostBeforeWait() {
    publish();
}

void WebConsole::hostReady(uint8_t ready) {
    if ((ready & readiness::kReadable) != 0 && machine_ != nullptr) {
        readKeys(*machine_);
    }
}

}  // namespace host

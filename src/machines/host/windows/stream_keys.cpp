/*
 * A thread blocks in ReadFile and appends what arrives to a queue, and take empties the queue from
 * the run's side, both under one lock that also keeps the manual-reset event in step with the
 * queue. Each side holds the shared state through its own shared_ptr, so the last to go frees it.
 */
#include "machines/host/windows/stream_keys.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "machines/host/windows/unique_handle.h"

namespace host {

struct StreamKeys::Shared {
    HANDLE input = nullptr;
    UniqueHandle event;  // manual reset: set while `bytes` holds some, or once `ended`
    std::mutex lock;
    std::deque<uint8_t> bytes;
    bool ended = false;

    void end() {
        const std::lock_guard<std::mutex> held(lock);
        ended = true;
        SetEvent(event.get());
    }
};

DWORD WINAPI StreamKeys::read(LPVOID parameter) {
    // Frees the heap copy when the thread returns, and with it the thread's hold on the state.
    const std::unique_ptr<std::shared_ptr<Shared>> handed(
        static_cast<std::shared_ptr<Shared>*>(parameter));
    Shared& shared = **handed;
    uint8_t buffer[256];
    DWORD got = 0;
    // Until a broken pipe, the end of a file or an error that will not go away.
    while (ReadFile(shared.input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        // Locked only after the read returns, so a blocked read never holds up take.
        const std::lock_guard<std::mutex> held(shared.lock);
        shared.bytes.insert(shared.bytes.end(), buffer, buffer + got);
        SetEvent(shared.event.get());
    }
    shared.end();
    return 0;
}

StreamKeys::StreamKeys(HANDLE input) : shared_(std::make_shared<Shared>()) {
    shared_->input = input;
    shared_->event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto handed = std::make_unique<std::shared_ptr<Shared>>(shared_);
    const UniqueHandle thread(CreateThread(nullptr, 0, read, handed.get(), 0, nullptr));
    if (thread) {
        static_cast<void>(handed.release());  // the thread's now
    } else {
        shared_->end();  // no thread, no keys
    }
}

StreamKeys::~StreamKeys() = default;

HANDLE StreamKeys::event() const {
    return shared_->event.get();
}

void StreamKeys::wait(DWORD millis) const {
    WaitForSingleObject(shared_->event.get(), millis);
}

StreamKeys::Taken StreamKeys::take(uint8_t* buffer, size_t capacity) {
    const std::lock_guard<std::mutex> held(shared_->lock);
    std::deque<uint8_t>& bytes = shared_->bytes;
    Taken taken;
    taken.count = std::min(capacity, bytes.size());
    std::copy_n(bytes.begin(), taken.count, buffer);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken.count));
    // The end is told only with the last byte: 300 bytes left and a capacity of 64 give four calls
    // of 64, then one of 44 with `ended` set.
    taken.ended = shared_->ended && bytes.empty();
    if (bytes.empty() && !shared_->ended) {
        ResetEvent(shared_->event.get());
    }
    return taken;
}

}  // namespace host

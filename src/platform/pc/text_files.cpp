#include "platform/pc/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace pc {

namespace {
constexpr int kCtrlZ = 0x1A;
constexpr int kCarriageReturn = '\r';

// Opens `path` for reading only if it is a regular file. The open never blocks (a FIFO with no
// writer, a device that waits for carrier), and anything but a regular file (a directory, a
// FIFO, a device, a link to one) is as no file at all: a device such as /dev/zero never ends.
std::FILE* openRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}
}  // namespace

TextFiles::TextFiles(std::string folder) : folder_(std::move(folder)) {}

TextFiles::~TextFiles() {
    closeAll();
}

int16_t TextFiles::open(const char* name) {
    if (name == nullptr || *name == '\0') {
        return -1;
    }
    for (int16_t handle = 0; handle < kHandles; ++handle) {
        Slot& slot = slots_[handle];
        if (slot.file != nullptr) {
            continue;
        }
        std::string path = name;
        if (!folder_.empty() && name[0] != '/') {
            path = folder_ + "/" + name;
        }
        slot.file = openRegularFile(path);
        if (slot.file == nullptr) {
            return -1;
        }
        slot.ended = false;
        return handle;
    }
    return -1;
}

int TextFiles::next(int16_t handle) {
    Slot& slot = slots_[handle];
    for (;;) {
        if (slot.ended) {
            return EOF;
        }
        const int c = std::fgetc(slot.file);
        if (c == kCtrlZ) {
            slot.ended = true;
            return EOF;
        }
        if (c != kCarriageReturn) {
            return c;
        }
    }
}

bool TextFiles::readLine(int16_t handle, char* buffer, uint16_t size) {
    if (handle < 0 || handle >= kHandles || slots_[handle].file == nullptr || buffer == nullptr ||
        size < 2) {
        return false;
    }
    // Gathered apart, so that the buffer stays as it was when nothing can be read.
    std::string line;
    while (line.size() + 1 < size) {
        const int c = next(handle);
        if (c == EOF) {
            break;
        }
        line.push_back(static_cast<char>(c));
        if (c == '\n') {
            break;
        }
    }
    if (line.empty()) {
        return false;
    }
    line.copy(buffer, line.size());
    buffer[line.size()] = '\0';
    return true;
}

void TextFiles::close(int16_t handle) {
    if (handle < 0 || handle >= kHandles || slots_[handle].file == nullptr) {
        return;
    }
    std::fclose(slots_[handle].file);
    slots_[handle] = Slot{};
}

void TextFiles::closeAll() {
    for (int16_t handle = 0; handle < kHandles; ++handle) {
        close(handle);
    }
}

int16_t TextFiles::openCount() const {
    int16_t count = 0;
    for (const Slot& slot : slots_) {
        count = static_cast<int16_t>(count + (slot.file != nullptr ? 1 : 0));
    }
    return count;
}

}  // namespace pc

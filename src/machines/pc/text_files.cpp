#include "machines/pc/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/unique_fd.h"
#include "platform/platform.h"

namespace pc {

namespace {
#ifdef _WIN32
// Windows has no FIFOs to block an open and no controlling terminal; the stream is binary.
constexpr int kOpenFlags = O_RDONLY | O_BINARY;
#else
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
#endif

// Opens `path` for reading only if it is a regular file. The open never blocks (a FIFO with no
// writer, a device that waits for carrier), and anything but a regular file (a directory, a
// FIFO, a device, a link to one) is as no file at all: a device such as /dev/zero never ends.
std::FILE* openRegularFile(const std::string& path) {
    fwx::UniqueFd fd(::open(path.c_str(), kOpenFlags));
    if (!fd) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd.get(), "rb");
    if (file != nullptr) {
        fd.release();  // the stream has it now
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
        return TEXT_FILE_NONE;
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
            return TEXT_FILE_NONE;
        }
        slot.source = firmware::TextSource{nextByte, slot.file, false};
        return handle;
    }
    return TEXT_FILE_NONE;
}

int TextFiles::nextByte(void* file) {
    return std::fgetc(static_cast<std::FILE*>(file));
}

bool TextFiles::readLine(int16_t handle, char* buffer, uint16_t size) {
    if (handle < 0 || handle >= kHandles || slots_[handle].file == nullptr) {
        return false;
    }
    return firmware::textReadLine(slots_[handle].source, buffer, size);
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

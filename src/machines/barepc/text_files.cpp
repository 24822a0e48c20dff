// Text files on the bare PC: the boot modules, each named by the basename of the first word
// of its module string ("/boot/tvk.cfg --x" is "tvk.cfg"). Names are compared without regard
// to case, as DOS compares them. Lines are read in text mode by the same code as the PC
// model's files.
#include <cstdint>

#include "machines/barepc/machine.h"
#include "machines/firmware/text_lines.h"

namespace barepc {

namespace {

constexpr uint32_t kModuleLimit = 8;
constexpr int16_t kHandles = 4;
constexpr uint8_t kNameLimit = 64;

struct ModuleFile {
    const uint8_t* start;
    const uint8_t* end;
    char name[kNameLimit];
};

struct OpenFile {
    const uint8_t* position = nullptr;
    const uint8_t* end = nullptr;
    firmware::TextSource source{};
    bool open = false;
};

ModuleFile files[kModuleLimit];
uint32_t fileCount = 0;
OpenFile handles[kHandles];

uint8_t lower(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

bool sameName(const char* a, const char* b) {
    for (; *a != '\0' && lower(static_cast<uint8_t>(*a)) == lower(static_cast<uint8_t>(*b));
         ++a, ++b) {
    }
    return *a == '\0' && *b == '\0';
}

// The basename of the first word of `string`, at most kNameLimit - 1 characters (a longer
// one gives an empty name, which no file is opened by).
void nameOf(const char* string, char* name) {
    name[0] = '\0';
    if (string == nullptr) {
        return;
    }
    const char* base = string;
    const char* p = string;
    for (; *p != '\0' && *p != ' ' && *p != '\t'; ++p) {
        if (*p == '/') {
            base = p + 1;
        }
    }
    const auto length = static_cast<uint32_t>(p - base);
    if (length >= kNameLimit) {
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        name[i] = base[i];
    }
    name[length] = '\0';
}

int nextByte(void* context) {
    auto* file = static_cast<OpenFile*>(context);
    if (file->position == file->end) {
        return -1;
    }
    return *file->position++;
}

}  // namespace

void textFilesInstall(const BootModule* modules, uint32_t count) {
    fileCount = 0;
    for (uint32_t i = 0; i < count && fileCount < kModuleLimit; ++i) {
        ModuleFile& file = files[fileCount];
        file.start = modules[i].start;
        file.end = modules[i].end;
        nameOf(modules[i].name, file.name);
        if (file.name[0] != '\0' && file.end >= file.start) {
            ++fileCount;
        }
    }
}

}  // namespace barepc

using barepc::handles;

int16_t textFileOpen(const char* name) {
    barepc::dosCheckBreak(false);
    if (name == nullptr || *name == '\0') {
        return TEXT_FILE_NONE;
    }
    for (uint32_t i = 0; i < barepc::fileCount; ++i) {
        const barepc::ModuleFile& file = barepc::files[i];
        if (!barepc::sameName(file.name, name)) {
            continue;
        }
        for (int16_t handle = 0; handle < barepc::kHandles; ++handle) {
            barepc::OpenFile& slot = handles[handle];
            if (!slot.open) {
                slot.position = file.start;
                slot.end = file.end;
                slot.source = firmware::TextSource{barepc::nextByte, &slot, false};
                slot.open = true;
                return handle;
            }
        }
        return TEXT_FILE_NONE;
    }
    return TEXT_FILE_NONE;
}

bool textFileReadLine(int16_t handle, char* buffer, uint16_t size) {
    barepc::dosCheckBreak(false);
    if (handle < 0 || handle >= barepc::kHandles || !handles[handle].open) {
        return false;
    }
    return firmware::textReadLine(handles[handle].source, buffer, size);
}

void textFileClose(int16_t handle) {
    barepc::dosCheckBreak(false);
    if (handle >= 0 && handle < barepc::kHandles) {
        handles[handle] = barepc::OpenFile{};
    }
}

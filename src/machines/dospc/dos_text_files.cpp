// Text files under DOS: opened, read and closed through DOS by name in the current directory,
// in blocks through the transfer buffer, and read in text mode by the same code as the other
// PCs' files. A name that DOS opens as a device (CON, NUL, AUX...) is no file.
#include <cstdint>

#include "machines/barepc/machine.h"
#include "machines/dospc/dos_gate.h"
#include "machines/firmware/text_lines.h"

namespace dospc {

namespace {

constexpr int16_t kHandles = 4;
constexpr uint16_t kBlock = 128;
constexpr uint16_t kOpenForReading = 0x3D00;
constexpr uint16_t kClose = 0x3E00;
constexpr uint16_t kRead = 0x3F00;
constexpr uint16_t kDeviceInformation = 0x4400;
constexpr uint16_t kIsDevice = 0x0080;

// A slot for one open file. Bytes from position up to length in block are read but not yet handed
// out. The two being equal means the block is used up, so a fresh slot, with both at 0, reads from
// DOS on its first byte.
struct OpenFile {
    uint16_t dosHandle = 0;
    uint16_t length = 0;
    uint16_t position = 0;
    uint8_t block[kBlock] = {};
    firmware::TextSource source{};
    bool open = false;
};
OpenFile handles[kHandles];

// Registers for a call that takes its buffer in DS:DX. Opening passes the name there and reading
// gets its data there, so both go through the one transfer buffer.
DosRegisters withTransfer(uint16_t ax) {
    DosRegisters registers;
    registers.ax = ax;
    registers.ds = dosGate().segment;
    registers.dx = dosGate().transferOffset;
    return registers;
}

void closeDosHandle(uint16_t dosHandle) {
    DosRegisters registers;
    registers.ax = kClose;
    registers.bx = dosHandle;
    static_cast<void>(dosCall(registers));
}

// The byte source behind textFileReadLine, with the slot as context. Bytes come back as 0 to 255,
// so a 0xFF in the file is not mistaken for the -1 of the end.
int nextByte(void* context) {
    auto* file = static_cast<OpenFile*>(context);
    if (file->position == file->length) {
        DosRegisters registers = withTransfer(kRead);
        registers.bx = file->dosHandle;
        registers.cx = kBlock;
        // AX holds the count read, and 0 is the end of the file. A count above kBlock would
        // overrun block. Position and length stay equal here, so a later call asks DOS again.
        if (!dosCall(registers) || registers.ax == 0 || registers.ax > kBlock) {
            return -1;
        }
        // Copied out at once, because the next open, read or output block overwrites the shared
        // transfer buffer.
        const uint8_t* transfer = dosTransfer();
        for (uint16_t i = 0; i < registers.ax; ++i) {
            file->block[i] = transfer[i];
        }
        file->length = registers.ax;
        file->position = 0;
    }
    return file->block[file->position++];
}

// Opens `name` through DOS: its handle, or -1.
int32_t openThroughDos(const char* name) {
    uint8_t* transfer = dosTransfer();
    uint16_t length = 0;
    for (; name[length] != '\0'; ++length) {
        // Leaves room for the closing NUL: a transfer buffer of 128 bytes takes a name of 127
        // characters at most.
        if (length + 1 >= dosGate().transferSize) {
            return -1;
        }
        transfer[length] = static_cast<uint8_t>(name[length]);
    }
    transfer[length] = 0;
    DosRegisters registers = withTransfer(kOpenForReading);
    if (!dosCall(registers)) {
        return -1;
    }
    const uint16_t dosHandle = registers.ax;
    DosRegisters information;
    information.ax = kDeviceInformation;
    information.bx = dosHandle;
    // DOS has already opened the device by now, so its handle must be closed before the name is
    // refused.
    if (!dosCall(information) || (information.dx & kIsDevice) != 0) {
        closeDosHandle(dosHandle);
        return -1;
    }
    return dosHandle;
}

}  // namespace

}  // namespace dospc

using dospc::handles;

int16_t textFileOpen(const char* name) {
    barepc::dosCheckBreak(false);
    if (name == nullptr || *name == '\0') {
        return TEXT_FILE_NONE;
    }
    // The first free slot is the handle the program gets. With all four taken, DOS is not asked.
    for (int16_t handle = 0; handle < dospc::kHandles; ++handle) {
        dospc::OpenFile& slot = handles[handle];
        if (slot.open) {
            continue;
        }
        const int32_t dosHandle = dospc::openThroughDos(name);
        if (dosHandle < 0) {
            return TEXT_FILE_NONE;
        }
        slot = dospc::OpenFile{};
        slot.dosHandle = static_cast<uint16_t>(dosHandle);
        // Set after the reset above, which would wipe it. The pointer stays good because the slots
        // are static and never move.
        slot.source = firmware::TextSource{dospc::nextByte, &slot, false};
        slot.open = true;
        return handle;
    }
    return TEXT_FILE_NONE;
}

bool textFileReadLine(int16_t handle, char* buffer, uint16_t size) {
    barepc::dosCheckBreak(false);
    if (handle < 0 || handle >= dospc::kHandles || !handles[handle].open) {
        return false;
    }
    return firmware::textReadLine(handles[handle].source, buffer, size);
}

void textFileClose(int16_t handle) {
    barepc::dosCheckBreak(false);
    if (handle >= 0 && handle < dospc::kHandles && handles[handle].open) {
        // Closed first, since clearing the slot forgets the DOS handle.
        dospc::closeDosHandle(handles[handle].dosHandle);
        handles[handle] = dospc::OpenFile{};
    }
}

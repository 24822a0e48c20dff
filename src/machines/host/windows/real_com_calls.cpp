/*
 * Passes each serial port call straight to the Win32 function of the same purpose, so that code
 * written against ComCalls drives real ports. The class keeps no state: a result, and the thread's
 * last error after a failure, are the system call's own, and one shared object serves every
 * caller.
 */
#include "machines/host/windows/com_calls.h"

namespace host {

namespace {

class RealComCalls final : public ComCalls {
  public:
    HANDLE createFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) override {
        return CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
    }
    DWORD getFileType(HANDLE port) override { return GetFileType(port); }
    BOOL getCommState(HANDLE port, DCB* dcb) override { return GetCommState(port, dcb); }
    BOOL setCommState(HANDLE port, DCB* dcb) override { return SetCommState(port, dcb); }
    BOOL getCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) override {
        return GetCommTimeouts(port, timeouts);
    }
    BOOL setCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) override {
        return SetCommTimeouts(port, timeouts);
    }
    BOOL setupComm(HANDLE port, DWORD in, DWORD out) override { return SetupComm(port, in, out); }
    BOOL purgeComm(HANDLE port, DWORD flags) override { return PurgeComm(port, flags); }
    BOOL readFile(HANDLE port, void* buffer, DWORD size, OVERLAPPED* op) override {
        // The byte count pointer is null because an overlapped read may still be under way on
        // return. The count comes from getOverlappedResult, and `buffer` and `op` must stay in
        // place until the read has finished.
        return ReadFile(port, buffer, size, nullptr, op);
    }
    BOOL writeFile(HANDLE port, const void* bytes, DWORD count, OVERLAPPED* op) override {
        return WriteFile(port, bytes, count, nullptr, op);
    }
    BOOL getOverlappedResult(HANDLE port, OVERLAPPED* op, DWORD* done, BOOL wait) override {
        return GetOverlappedResult(port, op, done, wait);
    }
    BOOL clearCommError(HANDLE port, DWORD* errors, COMSTAT* stat) override {
        return ClearCommError(port, errors, stat);
    }
    BOOL escapeCommFunction(HANDLE port, DWORD function) override {
        return EscapeCommFunction(port, function);
    }
    BOOL getCommModemStatus(HANDLE port, DWORD* status) override {
        return GetCommModemStatus(port, status);
    }
};

}  // namespace

ComCalls& realComCalls() {
    // Built on the first call, and once only even when several threads make that call together.
    static RealComCalls calls;
    return calls;
}

}  // namespace host

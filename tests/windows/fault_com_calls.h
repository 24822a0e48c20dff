// A COM port whose Win32 calls fail as real drivers fail them: the Windows host's call table
// (machines/host/windows/com_calls.h) over the system's own, failing the calls on the port it
// opened as a list of faults says (support/fault_book.h).
//
// The steps: open (CreateFile), type (GetFileType), state-get and state-set (the DCB),
// timeouts, read and write (the overlapped calls and their results), queue (ClearCommError),
// drain (PurgeComm), lines (EscapeCommFunction, GetCommModemStatus). The errors:
// ERROR_ACCESS_DENIED, ERROR_OPERATION_ABORTED, ERROR_BAD_COMMAND, ERROR_GEN_FAILURE,
// ERROR_INVALID_PARAMETER, ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_NOT_SUPPORTED.
// The first four for good take the port away, as a USB adapter pulled out: every later call
// on it fails with that error, and a read or write under way ends with it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/result.h"
#include "machines/host/windows/com_calls.h"
#include "support/fault_book.h"

namespace fwxtest {

// The faults of `text` in the steps and errors above.
fwx::Result<std::vector<Fault>> parseComFaults(const std::string& text);

class FaultComCalls final : public host::ComCalls {
  public:
    explicit FaultComCalls(std::vector<Fault> faults, host::ComCalls& real = host::realComCalls());

    HANDLE createFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) override;
    DWORD getFileType(HANDLE port) override;
    BOOL getCommState(HANDLE port, DCB* dcb) override;
    BOOL setCommState(HANDLE port, DCB* dcb) override;
    BOOL getCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) override;
    BOOL setCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) override;
    BOOL setupComm(HANDLE port, DWORD in, DWORD out) override;
    BOOL purgeComm(HANDLE port, DWORD flags) override;
    BOOL readFile(HANDLE port, void* buffer, DWORD size, OVERLAPPED* op) override;
    BOOL writeFile(HANDLE port, const void* bytes, DWORD count, OVERLAPPED* op) override;
    BOOL getOverlappedResult(HANDLE port, OVERLAPPED* op, DWORD* done, BOOL wait) override;
    BOOL clearCommError(HANDLE port, DWORD* errors, COMSTAT* stat) override;
    BOOL escapeCommFunction(HANDLE port, DWORD function) override;
    BOOL getCommModemStatus(HANDLE port, DWORD* status) override;

  private:
    // Whether the call of `step` fails now; sets the last error when it does, and when the
    // port goes with it, ends what is under way on it.
    bool fails(const char* step);

    FaultBook book_;
    host::ComCalls& real_;
    OVERLAPPED* readOp_ = nullptr;
    OVERLAPPED* writeOp_ = nullptr;
};

}  // namespace fwxtest

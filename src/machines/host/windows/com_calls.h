// The Win32 calls the Windows host makes on a COM port, as one table: what a driver can fail is
// failed here and nowhere else.
//
// Every executable makes the system's own calls. A test build of fwx.exe links a table of its
// own in their place (comCalls() is the only definition in its file, so that an executable
// that defines it keeps the library's from being linked), whose port fails the calls real
// drivers fail, with the errors they give when a USB adapter goes (ERROR_BAD_COMMAND,
// ERROR_OPERATION_ABORTED, ERROR_ACCESS_DENIED); an overlapped read or write under way then
// ends, as the driver ends it.
#pragma once

#include <windows.h>

namespace host {

class ComCalls {
  public:
    virtual ~ComCalls() = default;
    virtual HANDLE createFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                              DWORD flags) = 0;
    virtual DWORD getFileType(HANDLE port) = 0;
    virtual BOOL getCommState(HANDLE port, DCB* dcb) = 0;
    virtual BOOL setCommState(HANDLE port, DCB* dcb) = 0;
    virtual BOOL getCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) = 0;
    virtual BOOL setCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) = 0;
    virtual BOOL setupComm(HANDLE port, DWORD in, DWORD out) = 0;
    virtual BOOL purgeComm(HANDLE port, DWORD flags) = 0;
    virtual BOOL readFile(HANDLE port, void* buffer, DWORD size, OVERLAPPED* op) = 0;
    virtual BOOL writeFile(HANDLE port, const void* bytes, DWORD count, OVERLAPPED* op) = 0;
    virtual BOOL getOverlappedResult(HANDLE port, OVERLAPPED* op, DWORD* done, BOOL wait) = 0;
    virtual BOOL clearCommError(HANDLE port, DWORD* errors, COMSTAT* stat) = 0;
    virtual BOOL escapeCommFunction(HANDLE port, DWORD function) = 0;
    virtual BOOL getCommModemStatus(HANDLE port, DWORD* status) = 0;
};

// The system's own calls.
ComCalls& realComCalls();

// The calls the host makes: the system's own, unless the executable links another table.
ComCalls& comCalls();

}  // namespace host

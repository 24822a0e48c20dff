/*
 * Puts a list of planned faults in front of a real table of Win32 serial calls. A call that has a
 * step gives its name to the fault book: on zero it goes on to the real table, otherwise the last
 * error is set and the caller gets that function's failure value. The book also remembers the
 * error that took the port away, which getOverlappedResult() looks up directly. The latest read
 * and write operations are remembered so that fails() can wake whoever waits on them.
 */
#include "fault_com_calls.h"

#include <utility>

namespace fwxtest {

namespace {

const std::vector<NamedError> kErrors = {
    {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED},
    {"ERROR_OPERATION_ABORTED", ERROR_OPERATION_ABORTED},
    {"ERROR_BAD_COMMAND", ERROR_BAD_COMMAND},
    {"ERROR_GEN_FAILURE", ERROR_GEN_FAILURE},
    {"ERROR_INVALID_PARAMETER", ERROR_INVALID_PARAMETER},
    {"ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND},
    {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION},
    {"ERROR_NOT_SUPPORTED", ERROR_NOT_SUPPORTED},
};

// The calls below pass these same names to the book, so a step renamed here must be renamed there
// too. "timeouts" and "lines" each serve two calls.
const std::vector<std::string> kSteps = {"open", "type",  "state-get", "state-set", "timeouts",
                                         "read", "write", "queue",     "drain",     "lines"};

}  // namespace

fwx::Result<std::vector<Fault>> parseComFaults(const std::string& text) {
    return parseFaults(text, kSteps, kErrors);
}

// `real` is kept by reference and must outlive this object.
FaultComCalls::FaultComCalls(std::vector<Fault> faults, host::ComCalls& real)
    : book_(std::move(faults),
            {ERROR_ACCESS_DENIED, ERROR_OPERATION_ABORTED, ERROR_BAD_COMMAND, ERROR_GEN_FAILURE}),
      real_(real) {}

bool FaultComCalls::fails(const char* step) {
    // Read before book_.call(), which may itself record the loss; comparing before and after
    // limits the wake-up to the one call that loses the port.
    const bool wasThere = book_.goneError() == 0;
    const int error = book_.call(step);
    if (error == 0) {
        return false;
    }
    if (wasThere && book_.goneError() != 0) {
        // A driver ends what is under way on a port that goes.
        for (OVERLAPPED* op : {readOp_, writeOp_}) {
            if (op != nullptr && op->hEvent != nullptr) {
                SetEvent(op->hEvent);
            }
        }
    }
    // Comes after SetEvent, which may change the last error itself.
    SetLastError(static_cast<DWORD>(error));
    return true;
}

HANDLE FaultComCalls::createFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                                 DWORD flags) {
    // Asks the book directly, not through fails(): no read or write can be under way before the
    // port is open.
    if (const int error = book_.call("open", false); error != 0) {
        SetLastError(static_cast<DWORD>(error));
        return INVALID_HANDLE_VALUE;
    }
    return real_.createFile(path, access, share, disposition, flags);
}

DWORD FaultComCalls::getFileType(HANDLE port) {
    // FILE_TYPE_UNKNOWN can also be a real answer, so the caller needs the last error to tell a
    // failure.
    return fails("type") ? FILE_TYPE_UNKNOWN : real_.getFileType(port);
}

BOOL FaultComCalls::getCommState(HANDLE port, DCB* dcb) {
    return fails("state-get") ? FALSE : real_.getCommState(port, dcb);
}

BOOL FaultComCalls::setCommState(HANDLE port, DCB* dcb) {
    return fails("state-set") ? FALSE : real_.setCommState(port, dcb);
}

BOOL FaultComCalls::getCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    return fails("timeouts") ? FALSE : real_.getCommTimeouts(port, timeouts);
}

BOOL FaultComCalls::setCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    return fails("timeouts") ? FALSE : real_.setCommTimeouts(port, timeouts);
}

BOOL FaultComCalls::setupComm(HANDLE port, DWORD in, DWORD out) {
    // Has no step, so no planned fault reaches it.
    return real_.setupComm(port, in, out);
}

BOOL FaultComCalls::purgeComm(HANDLE port, DWORD flags) {
    return fails("drain") ? FALSE : real_.purgeComm(port, flags);
}

BOOL FaultComCalls::readFile(HANDLE port, void* buffer, DWORD size, OVERLAPPED* op) {
    // Stored before fails(), so that a fault which takes the port on this very read signals this
    // read's event too. The pointer is not cleared afterwards, so `op` must stay valid until
    // another read replaces it or no more calls are made.
    readOp_ = op;
    return fails("read") ? FALSE : real_.readFile(port, buffer, size, op);
}

BOOL FaultComCalls::writeFile(HANDLE port, const void* bytes, DWORD count, OVERLAPPED* op) {
    writeOp_ = op;
    return fails("write") ? FALSE : real_.writeFile(port, bytes, count, op);
}

BOOL FaultComCalls::getOverlappedResult(HANDLE port, OVERLAPPED* op, DWORD* done, BOOL wait) {
    if (book_.goneError() != 0) {
        // What is under way ends, as the driver ends it for a port that went: the real
        // operation is cancelled and waited for, its result lost.
        if (!HasOverlappedIoCompleted(op)) {
            CancelIoEx(port, op);
            DWORD ignored = 0;
            // CancelIoEx only asks for the end; waiting with TRUE ensures that the system no
            // longer uses the caller's buffer or `op` after the return.
            real_.getOverlappedResult(port, op, &ignored, TRUE);
        }
        SetLastError(static_cast<DWORD>(book_.goneError()));
        return FALSE;
    }
    return real_.getOverlappedResult(port, op, done, wait);
}

BOOL FaultComCalls::clearCommError(HANDLE port, DWORD* errors, COMSTAT* stat) {
    return fails("queue") ? FALSE : real_.clearCommError(port, errors, stat);
}

BOOL FaultComCalls::escapeCommFunction(HANDLE port, DWORD function) {
    return fails("lines") ? FALSE : real_.escapeCommFunction(port, function);
}

BOOL FaultComCalls::getCommModemStatus(HANDLE port, DWORD* status) {
    return fails("lines") ? FALSE : real_.getCommModemStatus(port, status);
}

}  // namespace fwxtest

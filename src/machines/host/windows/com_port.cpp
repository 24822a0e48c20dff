/*
 * Drives a Windows COM port with at most one overlapped read and one overlapped write under way,
 * each with its own buffer and event. Opening starts the first read; readSome collects it, hands
 * out its bytes and starts the next once the buffer is empty. writeSome copies the bytes and
 * returns without waiting for them to leave. A failure seen by these two or by waitWritable sets
 * dead_, after which transfers fail and output waits return at once. Destruction finishes the
 * output, ends the read and puts the saved line settings back.
 */
#include "machines/host/windows/com_port.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "machines/host/shown_text.h"
#include "machines/host/windows/port_restore.h"
#include "machines/host/windows/system_error.h"
#include "machines/host/windows/windows_real_time.h"

namespace host {

namespace {

// Whether `name` is "COM" and a number, in either case.
bool isComName(const std::string& name) {
    // The lower bound matters to the digit test below: all_of accepts an empty range, so a bare
    // COM would pass. The upper bound allows three digits.
    if (name.size() < 4 || name.size() > 6) {
        return false;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) {
            return false;
        }
    }
    return std::all_of(name.begin() + 3, name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The DCB of a raw 8N1 line at `bitRate` with no flow control in the driver.
void makeRaw(DCB& dcb, int32_t bitRate, bool dtr, bool rts) {
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = static_cast<DWORD>(bitRate);
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    // SetCommState applies DTR and RTS along with the rate, so the caller passes the states it
    // wants kept; otherwise a speed change could move the lines.
    dcb.fDtrControl = dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    // If this were TRUE, a line error would stop all reads and writes until ClearCommError was
    // called.
    dcb.fAbortOnError = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
}

// What the line end makes of a failed call: a setting the driver refuses, or a port that is
// gone (a USB adapter pulled out ends its calls with ERROR_BAD_COMMAND, ERROR_OPERATION_ABORTED
// or ERROR_ACCESS_DENIED, among others).
int errnoOf(DWORD error) {
    return error == ERROR_INVALID_PARAMETER ? EINVAL : EIO;
}

// Whether a failed call on the modem-control lines means the port has none (a virtual port).
bool noModemLines(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER;
}

}  // namespace

std::string comDevicePath(const std::string& name) {
    // Windows opens COM10 and above only through the device prefix, and the lower numbers accept
    // it too. Names of another form pass unchanged.
    return isComName(name) ? "\\\\.\\" + name : name;
}

std::string comPortProblem(const std::string& name, ComCalls& calls) {
    // The handle closes on return, so the answer holds only for this moment. An empty string means
    // no problem was found.
    const UniqueHandle port(calls.createFile(comDevicePath(name).c_str(),
                                             GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0));
    if (!port) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return "does not exist";
        }
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            return "is in use by another program";
        }
        return "cannot be opened: " + systemErrorText(error);
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (calls.getFileType(port.get()) != FILE_TYPE_CHAR || !calls.getCommState(port.get(), &dcb)) {
        return "is not a serial port";
    }
    return "";
}

ComPort::ComPort(std::string name, ComCalls& calls) : calls_(calls), name_(std::move(name)) {}

Result<std::unique_ptr<SerialDevice>> ComPort::open(const std::string& name, int32_t bitRate,
                                                    ComCalls& calls) {
    const std::string path = comDevicePath(name);
    std::unique_ptr<ComPort> port(new ComPort(name, calls));
    // Share mode 0: nobody else may have the port while fwx does, nor open it after.
    port->port_.reset(calls.createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED));
    if (!port->port_) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            return badSetting(shown(name) + ": in use by another program");
        }
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return Failure{shown(name) + ": cannot open: " + std::strerror(ENOENT),
                           kExitBadHostSetting, ENOENT};
        }
        return badSetting(shown(name) + ": cannot open: " + systemErrorText(error));
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (calls.getFileType(port->port_.get()) != FILE_TYPE_CHAR ||
        !calls.getCommState(port->port_.get(), &dcb)) {
        return badSetting(shown(name) + ": not a serial port");
    }
    // The copy is taken before makeRaw changes dcb, so the destructor restores the settings found
    // at opening. savedValid_ depends on the timeouts as well: both are restored or neither is.
    port->saved_ = dcb;
    port->savedValid_ = calls.getCommTimeouts(port->port_.get(), &port->savedTimeouts_) != 0;
    rememberPortForExit(port->port_.get(), dcb);
    calls.setupComm(port->port_.get(), 4096, 4096);
    makeRaw(dcb, bitRate, port->dtr_, port->rts_);
    // A read waits for the first byte, then ends once the line is quiet for a millisecond.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 1;
    if (!calls.setCommState(port->port_.get(), &dcb) ||
        !calls.setCommTimeouts(port->port_.get(), &timeouts)) {
        return badSetting(shown(name) + ": cannot set the line to raw 8N1 at " +
                          std::to_string(bitRate) + " bit/s: " + systemErrorText(GetLastError()));
    }
    port->speed_ = bitRate;
    calls.purgeComm(port->port_.get(), PURGE_RXCLEAR | PURGE_TXCLEAR);
    port->readEvent_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // The write event starts signalled because no write is under way, so a wait for room ends at
    // once. Both events are manual-reset: a wait does not use up the signal, and starting the next
    // operation clears it.
    port->writeEvent_.reset(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    if (!port->readEvent_ || !port->writeEvent_) {
        return badSetting(shown(name) + ": " + systemErrorText(GetLastError()));
    }
    port->readOp_.hEvent = port->readEvent_.get();
    port->writeOp_.hEvent = port->writeEvent_.get();
    // A read has to be under way before the device is handed out, since handle() gives the event
    // that this read signals.
    if (!port->startRead()) {
        return badSetting(shown(name) + ": cannot read: " + systemErrorText(GetLastError()));
    }
    return std::unique_ptr<SerialDevice>(std::move(port));
}

ComPort::~ComPort() {
    if (port_) {
        forgetPortForExit(port_.get());
    }
    finishOutput();
    if (reading_) {
        // Cancelling only asks for the read to end. The waiting call after it keeps readOp_ and
        // readBuffer_ alive until the driver has finished with them.
        CancelIoEx(port_.get(), &readOp_);
        DWORD got = 0;
        calls_.getOverlappedResult(port_.get(), &readOp_, &got, TRUE);
    }
    if (savedValid_) {
        calls_.setCommTimeouts(port_.get(), &savedTimeouts_);
        calls_.setCommState(port_.get(), &saved_);
    }
}

HostHandle ComPort::handle() const {
    return hostHandleOf(readEvent_.get());
}

HostHandle ComPort::writeHandle() const {
    return hostHandleOf(writeEvent_.get());
}

Transfer ComPort::failed() {
    // Nothing clears this again, so one failed transfer ends the use of the port for reading and
    // writing.
    dead_ = true;
    return Transfer{0, true, EIO};
}

bool ComPort::startRead() {
    // A new read fills the buffer from its beginning, so it must not start while bytes are still
    // to be handed out or while another read owns the buffer. Both cases count as success.
    if (readStart_ != readEnd_ || reading_) {
        return true;
    }
    readStart_ = 0;
    readEnd_ = 0;
    if (!calls_.readFile(port_.get(), readBuffer_.data(), static_cast<DWORD>(readBuffer_.size()),
                         &readOp_) &&
        GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    // A read that ended at once has signalled its event: the next wait hands its bytes over.
    reading_ = true;
    return true;
}

bool ComPort::collectRead() {
    // True also covers a read that is still under way or was never started; false means only that
    // a finished read failed.
    if (!reading_ || !HasOverlappedIoCompleted(&readOp_)) {
        return true;
    }
    DWORD got = 0;
    // Cleared before the result is known, so that a failed read is not collected or cancelled
    // again.
    reading_ = false;
    if (!calls_.getOverlappedResult(port_.get(), &readOp_, &got, FALSE)) {
        return false;
    }
    readStart_ = 0;
    readEnd_ = got;
    return true;
}

bool ComPort::collectWrite() {
    // While the write is under way this returns true and leaves writing_ set, so callers must look
    // at writing_ to learn whether there is room.
    if (!writing_ || !HasOverlappedIoCompleted(&writeOp_)) {
        return true;
    }
    DWORD put = 0;
    writing_ = false;
    writeCount_ = 0;
    return calls_.getOverlappedResult(port_.get(), &writeOp_, &put, FALSE) != 0;
}

Transfer ComPort::readSome(uint8_t* buffer, size_t size) {
    if (dead_ || !collectRead()) {
        return failed();
    }
    // With 10 bytes collected and a size of 4, three calls return 4, 4 and 2. Only the third
    // brings readStart_ up to readEnd_ and lets the next read start.
    const size_t count = std::min(size, readEnd_ - readStart_);
    std::memcpy(buffer, readBuffer_.data() + readStart_, count);
    readStart_ += count;
    // Taken all: the next read starts, and its event is clear until it has bytes.
    if (!startRead()) {
        return failed();
    }
    return Transfer{count, false, 0};
}

Transfer ComPort::writeSome(const uint8_t* bytes, size_t count) {
    if (dead_ || !collectWrite()) {
        return failed();
    }
    // An earlier write still owns the buffer, so nothing is accepted and no error is reported; the
    // caller can try again when the event of writeHandle() is signalled.
    if (writing_ || count == 0) {
        return Transfer{};
    }
    writeCount_ = std::min(count, writeBuffer_.size());
    // The driver may read the bytes after this method returns, so they are copied and the caller's
    // memory is free for reuse.
    std::memcpy(writeBuffer_.data(), bytes, writeCount_);
    if (!calls_.writeFile(port_.get(), writeBuffer_.data(), static_cast<DWORD>(writeCount_),
                          &writeOp_) &&
        GetLastError() != ERROR_IO_PENDING) {
        return failed();
    }
    writing_ = true;
    // Kept aside because collectWrite sets writeCount_ to zero when the write has already ended.
    const size_t accepted = writeCount_;
    if (!collectWrite()) {
        return failed();
    }
    // Accepted means copied and handed to the driver, not sent. If the write fails later, a later
    // call reports it.
    return Transfer{accepted, false, 0};
}

bool ComPort::waitWritable(int32_t millis) {
    if (dead_) {
        return false;
    }
    if (writing_) {
        // A negative time counts as zero, which only looks at the event; cast unchanged, -1 would
        // mean waiting forever.
        WaitForSingleObject(writeEvent_.get(), static_cast<DWORD>(std::max(millis, 0)));
    }
    if (!collectWrite()) {
        dead_ = true;
        return false;
    }
    return !writing_;
}

Status ComPort::setSpeed(int32_t bitRate) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!calls_.getCommState(port_.get(), &dcb)) {
        const DWORD error = GetLastError();
        return Failure{systemErrorText(error), kExitBadHostSetting, errnoOf(error)};
    }
    // Starting from the driver's current DCB keeps the fields makeRaw does not set, and dtr_ and
    // rts_ keep the lines as last requested.
    makeRaw(dcb, bitRate, dtr_, rts_);
    if (!calls_.setCommState(port_.get(), &dcb)) {
        const DWORD error = GetLastError();
        return Failure{systemErrorText(error), kExitBadHostSetting, errnoOf(error)};
    }
    speed_ = bitRate;
    return {};
}

Status ComPort::setModemLines(bool dtr, bool rts) {
    // Remembered before the calls, so a later setSpeed applies the requested states even if a call
    // here fails.
    dtr_ = dtr;
    rts_ = rts;
    // DTR goes first. If it fails for a reason other than missing lines, RTS is not touched.
    for (const DWORD function :
         {dtr ? DWORD{SETDTR} : DWORD{CLRDTR}, rts ? DWORD{SETRTS} : DWORD{CLRRTS}}) {
        if (!calls_.escapeCommFunction(port_.get(), function)) {
            const DWORD error = GetLastError();
            // A port without modem-control lines takes it as done.
            if (!noModemLines(error)) {
                return Failure{systemErrorText(error), kExitBadHostSetting, errnoOf(error)};
            }
        }
    }
    return {};
}

bool ComPort::modemInputs(ModemInputs& in) const {
    DWORD status = 0;
    if (!calls_.getCommModemStatus(port_.get(), &status)) {
        return false;
    }
    in.cts = (status & MS_CTS_ON) != 0;
    in.dsr = (status & MS_DSR_ON) != 0;
    in.ri = (status & MS_RING_ON) != 0;
    // RLSD is the Win32 name for carrier detect.
    in.dcd = (status & MS_RLSD_ON) != 0;
    return true;
}

size_t ComPort::queuedOutput() const {
    DWORD errors = 0;
    COMSTAT stat{};
    size_t queued = 0;
    if (calls_.clearCommError(port_.get(), &errors, &stat)) {
        queued = stat.cbOutQue;
    }
    // A write still under way has bytes that have not left, whether or not the driver counts
    // them yet.
    if (writing_ && !HasOverlappedIoCompleted(&writeOp_)) {
        // The larger number is taken, not the sum, because the driver may already count the same
        // bytes: 40 in its queue and a write of 100 give 100.
        queued = std::max(queued, writeCount_);
    }
    return queued;
}

size_t ComPort::waitForOutput(int32_t millis) {
    if (dead_) {
        return 0;
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(millis, 0));
    while (queuedOutput() > 0 && GetTickCount64() < deadline) {
        if (writing_) {
            // The wait is cut into 10 ms slices so the deadline is checked in between. Only
            // collectWrite clears writing_, after which the loop polls the driver's own queue
            // every millisecond or so.
            WaitForSingleObject(writeEvent_.get(), 10);
            collectWrite();
        } else {
            Sleep(1);
        }
    }
    return queuedOutput();
}

size_t ComPort::finishOutput() {
    if (dead_) {
        return 0;
    }
    // The bytes' own time at 10 bits each, and half a second more.
    const size_t queued = queuedOutput();
    // For 1200 bytes at 2400 bit/s this is 500 + 1200 * 10 * 1000 / 2400 = 5500 ms. The product is
    // formed in 64 bits so that a long queue does not overflow it.
    const int64_t boundMs =
        500 + (speed_ > 0 ? static_cast<int64_t>(queued) * 10 * 1000 / speed_ : 0);
    const size_t dropped = waitForOutput(static_cast<int32_t>(boundMs));
    if (dropped > 0) {
        // Ends the write under way and empties the driver's queue. The count returned was taken
        // before this, so it still tells what was lost.
        calls_.purgeComm(port_.get(), PURGE_TXABORT | PURGE_TXCLEAR);
    }
    if (writing_) {
        CancelIoEx(port_.get(), &writeOp_);
        DWORD put = 0;
        // Waits for the cancelled write to end, because until then the driver may still use
        // writeBuffer_ and writeOp_. With writing_ cleared afterwards, the destructor's own call
        // finds no write to cancel.
        calls_.getOverlappedResult(port_.get(), &writeOp_, &put, TRUE);
        writing_ = false;
    }
    return dropped;
}

}  // namespace host

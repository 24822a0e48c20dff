#include "common/atomic_file.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <random>

#include "common/shown_text.h"

namespace fwx {
namespace {

// The temporary file being written, for the console control handler to remove.
char pendingTemporary[MAX_PATH * 4];
std::atomic<bool> temporaryPending{false};

BOOL WINAPI removePending(DWORD) {
    if (temporaryPending.exchange(false)) {
        DeleteFileA(pendingTemporary);
    }
    return FALSE;  // and the process ends as it would have
}

// While it lives, Ctrl-C, Ctrl-Break and a closed console remove the temporary file first.
class TemporaryGuard {
  public:
    TemporaryGuard() { SetConsoleCtrlHandler(removePending, TRUE); }
    ~TemporaryGuard() {
        temporaryPending = false;
        SetConsoleCtrlHandler(removePending, FALSE);
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;

    void gone() { temporaryPending = false; }

    // Creates a file beside `path` with a name that did not exist, for writing; its name goes
    // to `temporary`.
    HANDLE create(const std::string& path, std::string& temporary) {
        const size_t slash = path.find_last_of("/\\:");
        const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, ".%012llx",
                          static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
            temporary = folder + "." + name + suffix;
            if (temporary.size() >= sizeof pendingTemporary) {
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return INVALID_HANDLE_VALUE;
            }
            const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                CopyMemory(pendingTemporary, temporary.c_str(), temporary.size() + 1);
                temporaryPending = true;
                return file;
            }
            if (GetLastError() != ERROR_FILE_EXISTS) {
                return INVALID_HANDLE_VALUE;
            }
        }
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
};

// The system's words for `error`, without the line end it ends them with.
std::string systemText(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string said = length > 0 && text != nullptr ? std::string(text, length)
                                                     : "error " + std::to_string(error);
    LocalFree(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.')) {
        said.pop_back();
    }
    return said;
}

Failure failure(const std::string& path, const std::string& why, int error = 0) {
    return Failure{shown(path) + ": " + why, 1, error};
}

Failure systemFailure(const std::string& path, DWORD error) {
    return failure(path, systemText(error), static_cast<int>(error));
}

bool writeAll(HANDLE file, const char* bytes, size_t size) {
    while (size > 0) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(size < (1U << 30) ? size : (1U << 30));
        if (!WriteFile(file, bytes, chunk, &put, nullptr) || put == 0) {
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

}  // namespace

Status checkOutputFile(const std::string& path) {
    if (path.empty()) {
        return failure(path, "no file named");
    }
    if (path.back() == '/' || path.back() == '\\') {
        return failure(path, "names a folder, not a file");
    }
    // Opened for no access at all, as itself rather than what a link leads to: only to learn
    // what it is.
    const HANDLE file = CreateFileA(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {};  // a missing folder is said when the file cannot be made
        }
        return systemFailure(path, error);
    }
    const DWORD type = GetFileType(file);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    const char* what = type == FILE_TYPE_CHAR   ? "a character device"
                       : type == FILE_TYPE_PIPE ? "a pipe"
                       : !known                 ? "a device"
                       : (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                           ? "a symbolic link"
                       : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "a folder"
                                                                                 : nullptr;
    if (what == nullptr) {
        return {};
    }
    return failure(path, std::string("is ") + what + ", not a regular file");
}

Status writeAtomically(const std::string& path, const void* data, size_t size, mode_t /*mode*/) {
    if (Status usable = checkOutputFile(path); !usable) {
        return usable;
    }
    std::string temporary;
    TemporaryGuard guard;
    const HANDLE file = guard.create(path, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return failure(path, "cannot create a file beside it: " + systemText(error),
                       static_cast<int>(error));
    }
    const bool written =
        writeAll(file, static_cast<const char*>(data), size) && FlushFileBuffers(file);
    const DWORD writeError = GetLastError();
    const bool closed = CloseHandle(file) != 0;
    if (!written || !closed) {
        const DWORD error = !written ? writeError : GetLastError();
        DeleteFileA(temporary.c_str());
        guard.gone();
        return systemFailure(path, error);
    }
    const bool moved = MoveFileExA(temporary.c_str(), path.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const DWORD error = GetLastError();
    if (!moved) {
        DeleteFileA(temporary.c_str());
    }
    guard.gone();
    if (!moved) {
        return systemFailure(path, error);
    }
    return {};
}

void prepareFileWriting() {}

}  // namespace fwx

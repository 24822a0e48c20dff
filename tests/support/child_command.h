// What a child process of a test or a benchmark is to be: a program and its arguments (or a
// function run in a fork of this process), the changes to its environment, what its standard
// descriptors are, its working folder, and its session, controlling terminal and process
// group. fwxtest::ChildProcess starts it. Header only, without GoogleTest, so that benchmarks
// and the soak can use it as well.
#pragma once

#include <fcntl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machines/host/posix/unique_fd.h"

namespace fwxtest {

class Command {
  public:
    // `program`, a path (no search of PATH), with `arguments`; argv[0] is `program`.
    explicit Command(std::string program, std::vector<std::string> arguments = {})
        : program_(std::move(program)), arguments_(std::move(arguments)) {}
    // `body` run in a fork of this process instead of a program; the child ends with what it
    // returns. Only for a process that has one thread.
    explicit Command(std::function<int()> body) : body_(std::move(body)) {}

    // argv[0] other than the program's path.
    Command& name(std::string argv0) {
        name_ = std::move(argv0);
        return *this;
    }

    // The environment: this process's own at the start, changed in the order of the calls.
    Command& set(const std::string& name, const std::string& value) {
        changes_.push_back({Change::Set, name, value});
        return *this;
    }
    Command& unset(const std::string& name) {
        changes_.push_back({Change::Unset, name, ""});
        return *this;
    }
    // Takes away every variable whose name begins with `prefix` ("" takes them all).
    Command& unsetPrefix(const std::string& prefix) {
        changes_.push_back({Change::UnsetPrefix, prefix, ""});
        return *this;
    }

    // The child's standard descriptor `target` (0, 1 or 2) is a copy of our `fd`. A
    // descriptor not named is this process's own.
    Command& descriptor(int target, int fd) {
        streams_.at(static_cast<size_t>(target)) = fd;
        return *this;
    }
    // ... the file at `path`: read for 0, made anew (or emptied) and written for 1 and 2. A
    // file that cannot be opened ends the child with 126.
    Command& file(int target, const std::string& path) {
        const int flags =
            target == 0 ? O_RDONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
        auto opened = std::make_shared<host::UniqueFd>(::open(path.c_str(), flags, 0600));
        opened_.push_back(opened);
        return descriptor(target, opened->valid() ? opened->get() : kUnopened);
    }
    // ... closed.
    Command& closed(int target) { return descriptor(target, kClosed); }

    // The working folder of the child.
    Command& folder(std::string path) {
        folder_ = std::move(path);
        return *this;
    }
    // A session of its own, without a controlling terminal.
    Command& newSession() {
        newSession_ = true;
        return *this;
    }
    // A session of its own whose controlling terminal is the terminal of our `fd`.
    Command& controllingTerminal(int fd) {
        newSession_ = true;
        controllingTerminal_ = fd;
        return *this;
    }
    // A process group of its own that is the foreground group of the terminal of our `fd` (the
    // controlling terminal of this process's session), as a shell starts a job.
    Command& foregroundOf(int fd) {
        foregroundOf_ = fd;
        return *this;
    }

  private:
    friend class ChildProcess;

    static constexpr int kInherited = -1;
    static constexpr int kClosed = -2;
    static constexpr int kUnopened = -3;

    struct Change {
        enum Kind { Set, Unset, UnsetPrefix } kind;
        std::string name;
        std::string value;
    };

    std::string program_;
    std::vector<std::string> arguments_;
    std::function<int()> body_;
    std::string name_;
    std::vector<Change> changes_;
    std::array<int, 3> streams_ = {kInherited, kInherited, kInherited};
    std::vector<std::shared_ptr<host::UniqueFd>> opened_;
    std::string folder_;
    bool newSession_ = false;
    int controllingTerminal_ = -1;
    int foregroundOf_ = -1;
};

}  // namespace fwxtest

// What an operation of the host layer gives back: its value, or why it could not.
//
// One error model for the host layer, the tools and the simulated modem. A failure carries the
// one line that says what went wrong (without the program's name, which whoever reports it
// adds), the exit status a run that stops on it ends with, and the system's error number where
// the system said why (0 otherwise), for callers that act on it.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace fwx {

struct Failure {
    std::string message;
    int status = 1;
    int systemError = 0;
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
    Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Failure& failure() const { return std::get<1>(state_); }
    // The value, handed on by moving.
    T take() { return std::move(value()); }

  private:
    std::variant<T, Failure> state_;
};

// A result with no value: done, or why not.
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(Failure failure) : failure_(std::move(failure)), ok_(false) {}  // NOLINT

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const Failure& failure() const { return failure_; }

  private:
    Failure failure_;
    bool ok_ = true;
};

}  // namespace fwx

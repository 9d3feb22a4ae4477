// SPDX-License-Identifier: GPL-3.0-or-later
// Result of a core operation: a value, or an error text meant for the operator.
// Callers must look at it; [[nodiscard]] makes the compiler insist.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velmora {

struct Error {
    std::string message;
};

// A value, or the failure `F` that says why there is none: what Result and the results that
// carry their failure in another form have in common.
template <class T, class F>
class [[nodiscard]] ValueOr {
  public:
    ValueOr(T value) : v_(std::move(value)) {}
    ValueOr(F failure) : v_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(v_); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<T>(v_); }
    T& value() & { return std::get<T>(v_); }
    T&& value() && { return std::get<T>(std::move(v_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

  protected:
    const F& failure() const { return std::get<F>(v_); }

  private:
    std::variant<T, F> v_;
};

template <class T>
class [[nodiscard]] Result : public ValueOr<T, Error> {
  public:
    using ValueOr<T, Error>::ValueOr;
    const std::string& error() const { return this->failure().message; }
};

// For operations that return nothing but may fail.
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(Error error) : error_(std::move(error.message)) {}
    static Status Ok() { return {}; }

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return *error_; }

  private:
    std::optional<std::string> error_;
};

}  // namespace velmora

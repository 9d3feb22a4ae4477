// SPDX-License-Identifier: GPL-3.0-or-later
// An environment variable set (or unset) for as long as the object lives.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace velmora::test {

// Sets name to value (unsets it for nullptr) and restores what it was when the object goes.
class EnvGuard {
  public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace velmora::test

// KVD7700_Module.ini in the program directory: the start values of the power-dependent
// parameters, one section per power-capacity text, one key per parameter code.
#pragma once

#include <string>

#include "data/ini_file.h"

namespace velmora {

// Values are read into a 100-character buffer, so at most 99 characters come back.
inline constexpr std::size_t kModuleValueBufferSize = 100;

class ModuleFile {
  public:
    // Reads the file once. A missing or unreadable file gives a ModuleFile whose values are
    // all ""; the operator is told which file is missing, once per file and run.
    static ModuleFile Load(const std::string& path);

    // The value of key `code` in section `power`; "" when the file or the key is missing.
    std::string Value(const std::string& power, const std::string& code) const;

    bool found() const { return found_; }

  private:
    IniFile ini_;
    bool found_ = false;
};

}  // namespace velmora

// SPDX-License-Identifier: GPL-3.0-or-later
// KVD7700_Module.ini in the program directory: the start values of the power-dependent
// parameters, one section per power-capacity text, one key per parameter code.
#pragma once

#include <string>

#include "base/result.h"
#include "data/ini_file.h"

namespace velmora {

// Values are read into a 100-character buffer, so at most 99 characters come back.
inline constexpr std::size_t kModuleValueBufferSize = 100;

class ModuleFile {
  public:
    // Reads the file. A missing or unreadable file is an error naming it: a station whose
    // power-dependent parameters had no values would later write empty values to a converter.
    static Result<ModuleFile> Load(const std::string& path);

    // The value of key `code` in section `power`. A missing key, or one whose value is blank,
    // is an error naming the file, the section and the key.
    Result<std::string> Value(const std::string& power, const std::string& code) const;

    const std::string& path() const { return path_; }

  private:
    IniFile ini_;
    std::string path_;
};

}  // namespace velmora

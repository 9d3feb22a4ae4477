// SPDX-License-Identifier: GPL-3.0-or-later
#include "stations/module_file.h"

#include "base/files.h"
#include "base/text.h"

namespace velmora {

Result<ModuleFile> ModuleFile::Load(const std::string& path) {
    // The whole file is read, bounded by kMaxIniFileBytes, and parsed once. The path is kept for
    // Value's error texts.
    Result<std::string> bytes = ReadWholeFile(path, kMaxIniFileBytes);
    if (!bytes)
        return Error{"The module file \"" + path + "\" cannot be read (" + bytes.error() +
                     "); it holds the start values of the power-dependent parameters."};
    ModuleFile file;
    file.ini_ = IniFile::Parse(*bytes);
    file.path_ = path;
    return file;
}

Result<std::string> ModuleFile::Value(const std::string& power, const std::string& code) const {
    std::string value = ini_.Get(power, code, "", kModuleValueBufferSize);
    // A value made only of whitespace counts as missing. The value returned is the one read,
    // untrimmed.
    if (Trim(value).empty())
        return Error{"The module file \"" + path_ + "\" has no value for " + code +
                     " in section [" + power + "]."};
    return value;
}

}  // namespace velmora

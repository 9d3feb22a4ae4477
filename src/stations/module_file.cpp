#include "stations/module_file.h"

#include <mutex>
#include <set>

#include "base/files.h"
#include "program/prompt.h"

namespace velmora {

namespace {

// A station is created now and then; telling the operator about the same missing file at
// every creation would only bury the first notice.
bool FirstReportOf(const std::string& path) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    return reported.insert(path).second;
}

}  // namespace

ModuleFile ModuleFile::Load(const std::string& path) {
    ModuleFile file;
    Result<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        if (FirstReportOf(path))
            ShowError("The module file \"" + path + "\" cannot be read (" + bytes.error() +
                      "), so the power-dependent parameters of new stations start empty.");
        return file;
    }
    file.ini_ = IniFile::Parse(*bytes);
    file.found_ = true;
    return file;
}

std::string ModuleFile::Value(const std::string& power, const std::string& code) const {
    return ini_.Get(power, code, "", kModuleValueBufferSize);
}

}  // namespace velmora

// Reading whole files, the way every subsystem that keeps its data in a file needs it.
#pragma once

#include <string>

#include "base/result.h"

namespace velmora {

// The bytes of a whole file, or the system's reason why it cannot be read ("No such file or
// directory"), for the caller to put into its own message.
Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace velmora

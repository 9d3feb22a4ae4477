#include "base/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace velmora {

Result<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{std::strerror(errno)};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return Error{"read error"};
    return std::move(bytes).str();
}

}  // namespace velmora

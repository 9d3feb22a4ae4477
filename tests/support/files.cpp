// SPDX-License-Identifier: GPL-3.0-or-later
#include "files.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace velmora::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& prefix) {
    // mkdtemp fills in the six trailing X's in place, so the pattern needs a writable buffer;
    // pattern.data() hands it the string's own bytes, so on success the string holds the real
    // folder name.
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // When mkdtemp fails, path_ stays empty; path() reports that, and the destructor takes it as
    // nothing to remove.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // Streaming the whole buffer copies every byte; a file that did not open inserts nothing, so
    // the result stays empty.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // A temporary stream truncates the file by default and closes it at the end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

void CopyShippedDatabases(const fs::path& folder) {
    fs::create_directories(folder);
    // copy_file with default options throws when the target already exists, so seeding the same
    // folder twice fails.
    for (const char* name : {"Default Database.db", "User Database.db"})
        fs::copy_file(fs::path(VELMORA_BIN_DIR) / "config" / name, folder / name);
}

void CopyShippedProgramData(const fs::path& home) {
    CopyShippedDatabases(home / "config");
    fs::copy_file(fs::path(VELMORA_BIN_DIR) / "KVD7700_Module.ini", home / "KVD7700_Module.ini");
}

void WritePortMap(const fs::path& path, const std::vector<std::pair<int, std::string>>& ports) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Windows-style CR LF line ends under a [Ports] section, e.g. {3, "/dev/pts/4"} gives
    // "COM3=/dev/pts/4".
    out << "[Ports]\r\n";
    for (const auto& [number, device] : ports)
        out << "COM" << number << "=" << device << "\r\n";
}

}  // namespace velmora::test

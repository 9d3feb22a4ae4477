// SPDX-License-Identifier: GPL-3.0-or-later
// A program directory of a benchmark's own: copies of the shipped databases and module file in
// a temporary folder, so that the operator's are never touched, with the program's paths set
// to it. The benchmark removes it when done.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "program/app_state.h"

namespace velmora::bench {

// The folder made; nothing, with `why` filled, when it could not be made or filled.
inline std::optional<std::filesystem::path> MakeScratchProgram(const std::string& tag,
                                                               std::string& why) {
    namespace fs = std::filesystem;
    std::string pattern =
        (fs::temp_directory_path() / ("velmora-bench-" + tag + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        why = "cannot make a temporary folder";
        return std::nullopt;
    }
    const fs::path dir = pattern;
    std::error_code ec;
    fs::create_directory(dir / "config", ec);
    for (const char* name :
         {"config/Default Database.db", "config/User Database.db", "KVD7700_Module.ini"}) {
        fs::copy_file(fs::path(VELMORA_BIN_DIR) / name, dir / name, ec);
        if (ec) {
            why = "cannot copy " + std::string(name) + ": " + ec.message();
            return std::nullopt;
        }
    }
    AppState::Get().SetPaths(MakePaths(dir.string()));
    return dir;
}

}  // namespace velmora::bench

// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-mkdb: compiles the factory text under data/factory into the two databases the
// program ships with, "Default Database.db" and an empty "User Database.db" (where there is
// none yet).
#include <cstdio>
#include <filesystem>
#include <string>

#include "data/factory_text.h"

namespace fs = std::filesystem;

static int Usage() {
    std::fprintf(stderr, "usage: velmora-mkdb --factory DIR --out DIR\n");
    return 2;
}

int main(int argc, char** argv) {
    std::string factory, out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--factory" || arg == "--out") && i + 1 < argc) {
            (arg == "--factory" ? factory : out) = argv[++i];
        } else {
            return Usage();
        }
    }
    if (factory.empty() || out.empty()) return Usage();

    velmora::FactoryData data;
    std::error_code ec;
    if (fs::is_directory(factory, ec)) {
        velmora::Result<velmora::FactoryData> read = velmora::ReadFactoryFolder(factory);
        if (!read) {
            std::fprintf(stderr, "velmora-mkdb: %s\n", read.error().c_str());
            return 1;
        }
        data = std::move(*read);
    } else {
        // The data folder may not be written yet; the build still gets valid databases.
        std::fprintf(stderr, "velmora-mkdb: note: no factory folder %s, no version tables\n",
                     factory.c_str());
    }

    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "velmora-mkdb: cannot create %s: %s\n", out.c_str(),
                     ec.message().c_str());
        return 1;
    }
    const std::string defaultDb = (fs::path(out) / "Default Database.db").string();
    const std::string userDb = (fs::path(out) / "User Database.db").string();
    velmora::Status made = velmora::WriteDefaultDatabase(data, defaultDb);
    // Stations made while running from this folder live in its User Database: a rebuild keeps
    // it, only marking it current so that the build does not ask for it again.
    if (made && fs::exists(userDb, ec)) {
        fs::last_write_time(userDb, fs::file_time_type::clock::now(), ec);
    } else if (made) {
        made = velmora::WriteUserDatabase(userDb);
    }
    if (!made) {
        std::fprintf(stderr, "velmora-mkdb: %s\n", made.error().c_str());
        return 1;
    }
    std::size_t rows = 0;
    for (const velmora::FactoryVersion& v : data.versions)
        rows += v.rows.size();
    std::printf("velmora-mkdb: %zu version tables (%zu parameters), %zu InterVersion rows -> %s\n",
                data.versions.size(), rows, data.interVersion.size(), out.c_str());
    return 0;
}

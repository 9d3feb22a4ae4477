// SPDX-License-Identifier: GPL-3.0-or-later
// The manual in help/, opened by Help Contents: every command of the menus and the toolbar has
// its entry (an anchor "command-<id>" that other pages link to), and no link or picture of a
// page leads nowhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "program/commands.h"
#include "support/files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

const fs::path kHelp = fs::path(VELMORA_SOURCE_DIR) / "help";

// Page name -> the ids its elements carry.
std::map<std::string, std::set<std::string>> PageIds() {
    static const std::regex id(R"re(\bid="([^"]+)")re");
    std::map<std::string, std::set<std::string>> pages;
    for (const fs::directory_entry& e : fs::directory_iterator(kHelp)) {
        if (e.path().extension() != ".html") continue;
        const std::string text = test::ReadBytes(e.path());
        std::set<std::string>& ids = pages[e.path().filename().string()];
        for (std::sregex_iterator m(text.begin(), text.end(), id), end; m != end; ++m)
            ids.insert((*m)[1]);
    }
    return pages;
}

TEST(Manual, EveryCommandHasItsEntry) {
    const auto pages = PageIds();
    ASSERT_TRUE(pages.count("index.html"));
    for (int command : kAllCommands) {
        const std::string anchor = "command-" + std::to_string(command);
        int entries = 0;
        for (const auto& [page, ids] : pages)
            entries += static_cast<int>(ids.count(anchor));
        EXPECT_EQ(entries, 1) << anchor;
    }
}

TEST(Manual, EveryLinkAndPictureLeadsSomewhere) {
    static const std::regex target(R"re(\b(?:href|src)="([^"]*)")re");
    const auto pages = PageIds();
    for (const auto& [page, ids] : pages) {
        const std::string text = test::ReadBytes(kHelp / page);
        for (std::sregex_iterator m(text.begin(), text.end(), target), end; m != end; ++m) {
            const std::string link = (*m)[1];
            if (link.rfind("http://", 0) == 0 || link.rfind("https://", 0) == 0) continue;
            const std::size_t hash = link.find('#');
            const std::string file = hash == std::string::npos ? link : link.substr(0, hash);
            const std::string fragment = hash == std::string::npos ? "" : link.substr(hash + 1);
            const std::string targetPage = file.empty() ? page : file;
            EXPECT_TRUE(fs::is_regular_file(kHelp / targetPage)) << page << ": " << link;
            if (!fragment.empty()) {
                auto found = pages.find(targetPage);
                EXPECT_TRUE(found != pages.end() && found->second.count(fragment))
                    << page << ": " << link;
            }
        }
    }
}

}  // namespace
}  // namespace velmora

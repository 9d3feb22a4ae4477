// SPDX-License-Identifier: GPL-3.0-or-later
// Process-wide state of the application: where every file lives, the supported firmware
// versions, the selected station and the identity of the connected converter.
// Written by the window thread; the connected converter's identity is also written by the
// search and online-check workers, so every access goes through a lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace velmora {

// The application title: main window, message boxes, the single-instance lock.
inline constexpr char kAppTitle[] = "Velmora KVD7700";

struct AppPaths {
    std::string programDir;    // ends with '/'
    std::string defaultDb;     // config/Default Database.db
    std::string userDb;        // config/User Database.db
    std::string settingsFile;  // setting.ini
    std::string languageDir;   // Language/
    std::string moduleFile;    // KVD7700_Module.ini
    std::string portsFile;     // ports.ini
    std::string helpIndex;     // help/index.html
    std::string lockFile;      // lock file of the single-instance rule
};

// All paths from one program directory (with or without its trailing '/').
AppPaths MakePaths(const std::string& programDir);

struct SelectedStation {
    std::string node;         // station name shown in the tree
    std::string table;        // NodeName, its parameter table; the root text when none selected
    std::string address;      // NodeAddress as text
    std::string version;      // NodeVersion
    std::string power;        // NodePower
    std::string comment;      // NodeComment
    int versionPosition = 0;  // position of version in the version list
};

struct ConnectedConverter {
    std::string version;   // firmware version name found by the version check
    std::string power;     // power capacity text found by the model check
    int foundAddress = 0;  // address found by the device search
};

class AppState {
  public:
    static AppState& Get();

    void SetPaths(AppPaths paths);
    AppPaths Paths() const;

    void SetVersions(std::vector<std::string> versions);
    std::vector<std::string> Versions() const;
    // Position of a version name in the version list; -1 when it is not there.
    int VersionPosition(const std::string& version) const;

    void SetSelected(SelectedStation station);
    SelectedStation Selected() const;

    void SetConnected(ConnectedConverter converter);
    ConnectedConverter Connected() const;

    void SetLanguageFile(std::string path);
    std::string LanguageFile() const;

    // Formatted text shown by message 31 and by Yes/No numbers outside 38..40.
    void SetSharedMessageText(std::string text);
    std::string SharedMessageText() const;

  private:
    mutable std::mutex mutex_;
    AppPaths paths_;
    std::vector<std::string> versions_;
    SelectedStation selected_;
    ConnectedConverter connected_;
    std::string languageFile_;
    std::string sharedMessageText_;
};

}  // namespace velmora

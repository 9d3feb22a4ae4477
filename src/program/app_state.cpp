// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/app_state.h"

#include <algorithm>

namespace velmora {

// Appends '/' only when the directory is empty or lacks one, so "/opt/v" and "/opt/v/" both give
// "/opt/v/config/Default Database.db", while an empty directory gives "/" and roots every path
// there.
AppPaths MakePaths(const std::string& programDir) {
    AppPaths p;
    p.programDir = programDir;
    if (p.programDir.empty() || p.programDir.back() != '/') p.programDir += '/';
    p.defaultDb = p.programDir + "config/Default Database.db";
    p.userDb = p.programDir + "config/User Database.db";
    p.settingsFile = p.programDir + "setting.ini";
    p.languageDir = p.programDir + "Language/";
    p.moduleFile = p.programDir + "KVD7700_Module.ini";
    p.portsFile = p.programDir + "ports.ini";
    p.helpIndex = p.programDir + "help/index.html";
    p.lockFile = p.programDir + std::string(kAppTitle) + ".lock";
    return p;
}

// The function-local static is built on the first call, and C++ makes that first construction
// thread-safe, so workers may call Get as well.
AppState& AppState::Get() {
    static AppState state;
    return state;
}

void AppState::SetPaths(AppPaths paths) {
    std::lock_guard lock(mutex_);
    paths_ = std::move(paths);
}
// Returns a copy taken under the lock, so the caller keeps a consistent snapshot that later
// SetPaths calls do not change.
AppPaths AppState::Paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

void AppState::SetVersions(std::vector<std::string> versions) {
    std::lock_guard lock(mutex_);
    versions_ = std::move(versions);
}
std::vector<std::string> AppState::Versions() const {
    std::lock_guard lock(mutex_);
    return versions_;
}
// Linear search, so a duplicated name gives its first position: with versions {"A","B","A"}, "A"
// gives 0 and "C" gives -1.
int AppState::VersionPosition(const std::string& version) const {
    std::lock_guard lock(mutex_);
    auto it = std::find(versions_.begin(), versions_.end(), version);
    return it == versions_.end() ? -1 : static_cast<int>(it - versions_.begin());
}

void AppState::SetSelected(SelectedStation station) {
    std::lock_guard lock(mutex_);
    selected_ = std::move(station);
}
SelectedStation AppState::Selected() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

void AppState::SetConnected(ConnectedConverter converter) {
    std::lock_guard lock(mutex_);
    // The whole identity is replaced in one locked step, so a reader never sees version and power
    // from two different writes.
    connected_ = std::move(converter);
}
ConnectedConverter AppState::Connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

void AppState::SetLanguageFile(std::string path) {
    std::lock_guard lock(mutex_);
    languageFile_ = std::move(path);
}
std::string AppState::LanguageFile() const {
    std::lock_guard lock(mutex_);
    return languageFile_;
}

void AppState::SetSharedMessageText(std::string text) {
    std::lock_guard lock(mutex_);
    sharedMessageText_ = std::move(text);
}
std::string AppState::SharedMessageText() const {
    std::lock_guard lock(mutex_);
    return sharedMessageText_;
}

}  // namespace velmora

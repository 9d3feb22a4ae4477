// SPDX-License-Identifier: GPL-3.0-or-later
// The files a program directory receives from the program: the shipped data (the Default
// Database, the module file, the language files, the manual) and the built-in English
// language file. They are kept in step with the program that runs, so that texts and pages of
// a newer version show in a directory filled by an older one.
//
// The stamp file "shipped.stamp" in the program directory records the checksum of every such
// file as the program last wrote it. At every start, a file whose checksum still equals its
// stamp (nobody changed it since), or equals a copy that an earlier version shipped (a
// directory filled before stamps were kept), is replaced by the current copy. Any other file
// is the operator's and is kept; when it is a language file lacking texts of the current copy
// their keys are named once. A shipped file the directory lacks (removed, or new in this
// version) is added.
//
// The User Database is made empty wherever it is missing, never copied (a build folder's holds
// the stations made there) and never replaced; setting.ini and ports.ini are the operator's and
// never shipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/embedded.h"
#include "base/result.h"

namespace velmora {

inline constexpr char kShippedStampFile[] = "shipped.stamp";

// An operator's copy of a language file that lacks texts of the current copy.
struct LackingTexts {
    std::string file;               // relative to the program directory ("Language/Multi_de.ini")
    std::vector<std::string> keys;  // keys of section "String", in the order of the current copy
    bool changedHere = false;  // the program wrote it here; else it differs from any we shipped
};

// Brings the shipped files of `programDir` in step with `shippedDir` and the built-in files
// (both paths end with '/'). The two may be one directory, a build folder's bin/: then only
// the built-in files are looked after. `earlier` lists the earlier shipped copies as
// "<checksum> <path>" lines. Returns the operator's language files whose lacking texts were
// not named before.
Result<std::vector<LackingTexts>> RefreshShippedFiles(
    const std::string& shippedDir, const std::string& programDir,
    std::string_view earlier = embedded::ShippedEarlier());

// The checksum the stamp and the list of earlier copies record for a file's content.
std::string ShippedChecksum(std::string_view bytes);

// Records a shipped file that the program has just written into `programDir` with `content`,
// so that a later start may replace it (the built-in English file written by the language
// choice).
Status RecordShippedFile(const std::string& programDir, const std::string& relativePath,
                         std::string_view content);

}  // namespace velmora

// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and replacing whole files, the way every subsystem that keeps its data in a file needs
// it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace velmora {

// The bytes of a whole regular file, or the reason why it cannot be read ("No such file or
// directory", "Is a directory", "Not a regular file" for a device or a pipe), for the caller
// to put into its own message.
Result<std::string> ReadWholeFile(const std::string& path);
// The same for a file that may hold at most `maxBytes`: a larger one is refused before it is
// read ("it holds N bytes, more than the M a file of its kind may hold"), and so is one that
// grows past the limit while it is read.
Result<std::string> ReadWholeFile(const std::string& path, std::uintmax_t maxBytes);

// Writes `bytes` to a new file beside `path` and renames it over `path`, so a failure part-way
// never leaves a cut file behind: `path` holds either its old bytes or all the new ones. The old
// file's mode is kept; a new file gets the mode the umask allows. When `path` is a symbolic link
// the file it names is replaced and the link stays.
Status ReplaceFile(const std::string& path, const std::string& bytes);

// The same for a writer that makes the file itself (a library that writes to a name): `write`
// gets the name of the new file beside `path`; when it succeeds the file is flushed to the disk
// and renamed over `path`, otherwise it is removed and `path` stays as it was.
Status ReplaceFileWith(const std::string& path,
                       const std::function<Status(const std::string& temporary)>& write);

}  // namespace velmora

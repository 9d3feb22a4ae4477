// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli run as a child process, as a script runs it: its exit status, and everything it
// wrote on standard output and standard error.
#pragma once

#include <string>
#include <vector>

namespace velmora::test {

struct Outcome {
    int exit = -1;  // -1 when it did not exit normally
    std::string out, err;
};

// Runs <bin>/velmora-cli with these arguments and the program directory `home`, optionally
// as another user (uid >= 0, which needs root). Several may run at once from several threads.
Outcome RunCli(const std::vector<std::string>& args, const std::string& home, int uid = -1);

}  // namespace velmora::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

namespace velmora::test {

// Runs velmora-cli with these arguments and VELMORA_HOME set to home, optionally as user and group
// uid, and collects its standard output, its standard error and its exit code.
Outcome RunCli(const std::vector<std::string>& args, const std::string& home, int uid) {
    Outcome o;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return o;
    std::string program = std::string(VELMORA_BIN_DIR) + "/velmora-cli";
    // argv[0] is the program path; the copies give execve the writable char pointers it takes.
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies(args);
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment is made before the fork: between fork and exec the child may only make
    // calls that cannot wait for a lock, since tests run several programs from several threads.
    std::vector<std::string> environment{"VELMORA_HOME=" + home};
    // Any inherited VELMORA_HOME is dropped (13 is the length of "VELMORA_HOME="), so the child
    // sees only the one given.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 13) != "VELMORA_HOME=") environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // Groups and gid are dropped while still privileged, before setuid; 126 and 127 tell a
        // failed switch from a failed exec.
        if (uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(uid)) != 0 ||
                         setuid(static_cast<uid_t>(uid)) != 0))
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // Without closing the write ends here, reads would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd p[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are polled so a child filling one cannot stall; reading ends once both close or
    // 20 s pass without activity.
    while (open > 0 && poll(p, 2, 20000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[512];
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
            } else {
                close(p[i].fd);
                p[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Killed by a signal, the child leaves o.exit unset.
    if (WIFEXITED(status)) o.exit = WEXITSTATUS(status);
    return o;
}

}  // namespace velmora::test

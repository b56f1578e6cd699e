/*
 * Runs Xvfb as a child process and learns its display number through a pipe, which the constructor
 * waits on. x() then runs commands against that display until stop() ends the server. A pid_ above
 * 0 marks a started server, and stop() resets it, so a second call does nothing.
 */
#include "support/xdisplay.h"

#include "support/support.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wex_test {

XDisplay::XDisplay(const std::string &screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // In a process group of its own the server misses signals sent to the tests' group, such
        // as Ctrl+C.
        setpgid(0, 0);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    // With this copy open, read would never see the end of the pipe if the child exits early.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
        return;
    }
    name_ = ":" + number;
}

XDisplay::~XDisplay() { stop(); }

void XDisplay::stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
}

int XDisplay::x(const std::string &command, std::string *out) const {
    return run_command("DISPLAY=" + name_ + " " + command, out);
}

} // namespace wex_test

// An X server of the test's own (Xvfb), on a display number the server picks itself, so that tests
// running side by side never share or steal one. Stopped when the object goes.
#pragma once
#include <csignal>
#include <string>
#include <sys/types.h>

namespace wex_test {

class XDisplay {
  public:
    explicit XDisplay(const std::string &screen = "800x600x24");
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool running() const { return pid_ > 0; }
    // Ends the server, with its clients' connections, and waits until it is gone.
    void stop(int signal = SIGTERM);
    const std::string &name() const { return name_; } // ":N"
    // Runs a shell command with DISPLAY set to this display; its exit status.
    int x(const std::string &command, std::string *out = nullptr) const;

  private:
    std::string name_;
    pid_t pid_ = 0;
};

} // namespace wex_test

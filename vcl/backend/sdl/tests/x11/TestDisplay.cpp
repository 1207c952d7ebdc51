/*
 * Starts an Xvfb server as a child process and opens the one connection to it that the tests
 * share. The child reports its display number through a pipe, and that number goes into DISPLAY
 * for later connections. The server and the connection are made once, on the first call of
 * TestDisplay, and the server is stopped and reaped at exit.
 */
#include "vcl/backend/sdl/tests/x11/TestDisplay.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testx11 {

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

std::optional<XServer> StartXvfb(int depth) {
    const std::string xvfb = FindOnPath("Xvfb");
    int ready[2];
    if (xvfb.empty() || pipe(ready) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        // Covers a test program that crashes and so never runs the destructor that stops the
        // server.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        dup2(ready[1], 3);  // without close-on-exec
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const std::string screen = "1024x768x" + std::to_string(depth);
        const char* argv[] = {"Xvfb",     "-displayfd", "3", "-nolisten",    "tcp",
                              "-noreset", "-screen",    "0", screen.c_str(), nullptr};
        execv(xvfb.c_str(), const_cast<char**>(argv));
        _exit(127);
    }
    // The parent must give up its write end, or the read below would never see the end of the pipe
    // if the server fails to start.
    close(ready[1]);
    // The server writes its display number once it is ready.
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    return XServer{pid, ":" + number};
}

Display* TestDisplay() {
    static struct Server {
        std::optional<XServer> server = StartXvfb();
        ~Server() {
            if (!server) return;
            kill(server->pid, SIGTERM);
            waitpid(server->pid, nullptr, 0);
        }
    } server;
    // Initialized after the server above, because it needs that server's display name.
    static Display* const display = [] {
        if (server.server) {
            setenv("DISPLAY", server.server->display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
        }
        const char* name = std::getenv("DISPLAY");
        return name != nullptr && *name != 0 ? XOpenDisplay(name) : nullptr;
    }();
    return display;
}

}  // namespace testx11

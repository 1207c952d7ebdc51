// Linux and other POSIX systems: the title from the executable's own path
// (/proc/self/exe), else from the name the C library was started with;
// resources are embedded by the build (cmake/Embed.cmake) and registered
// before main.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "vcl/Platform.h"

namespace vcl::platform {

namespace {

// A path's last part without its extension.
std::string FileTitle(std::string name) {
    name.erase(0, name.rfind('/') + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return name;
}

// What the process was started as, where /proc is not mounted or not there:
// glibc keeps it, the BSDs and macOS answer getprogname.
const char* StartedAs() {
#if defined(__GLIBC__)
    return program_invocation_name;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    return getprogname();
#else
    return nullptr;
#endif
}

}  // namespace

// readlink rather than std::filesystem, which would bring a large part of the
// C++ runtime into every start.
std::string ExecutableTitle() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path)
        return FileTitle(std::string(path, static_cast<std::size_t>(length)));
    const char* started = StartedAs();
    return started != nullptr ? FileTitle(started) : std::string();
}

std::optional<ResourceData> ModuleResource(const std::string&) {
    return std::nullopt;
}

}  // namespace vcl::platform

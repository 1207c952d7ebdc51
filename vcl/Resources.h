// Resources built into the executable: the form description, pictures and
// fonts, looked up by name as the program's own resources are. One lookup on
// every platform: what was registered (the files the Linux build embeds, a
// test's replacement), else what the executable carries in the platform's
// own way (vcl/Platform.h: PE resources on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vcl {

struct ResourceData {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Registers a resource under a name (upper case by convention). The bytes are
// not copied: they must live as long as the program. A later registration of
// the same name replaces the earlier one (tests use this to swap in damaged
// data).
void RegisterResource(const std::string& name, const std::uint8_t* data, std::size_t size);
// Takes the name away until it is registered again, also where the executable
// carries it itself (Windows), so that tests see the same on every platform.
void UnregisterResource(const std::string& name);

bool HasResource(const std::string& name);
// Throws EResNotFound naming the resource when it is not there.
ResourceData GetResource(const std::string& name);

}  // namespace vcl

#include "vcl/Resources.h"

#include <map>
#include <optional>

#include "vcl/Platform.h"
#include "vcl/System.h"

namespace vcl {

namespace {
// A function-local map, so that registrations from static initialisers of
// other translation units find it constructed. An empty entry is a name taken
// away, which hides what the executable carries under it.
std::map<std::string, std::optional<ResourceData>>& Table() {
    static std::map<std::string, std::optional<ResourceData>> table;
    return table;
}

// Registered resources first, so that a test's replacement wins over what
// the executable carries.
std::optional<ResourceData> Find(const std::string& name) {
    auto it = Table().find(name);
    if (it != Table().end()) return it->second;
    return platform::ModuleResource(name);
}
}  // namespace

void RegisterResource(const std::string& name, const std::uint8_t* data, std::size_t size) {
    Table()[name] = ResourceData{data, size};
}

void UnregisterResource(const std::string& name) {
    Table()[name] = std::nullopt;
}

bool HasResource(const std::string& name) {
    return Find(name).has_value();
}

ResourceData GetResource(const std::string& name) {
    if (auto found = Find(name)) return *found;
    throw EResNotFound("Resource " + name + " not found");
}

}  // namespace vcl

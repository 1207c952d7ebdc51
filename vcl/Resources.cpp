#include "vcl/Resources.h"

#include <map>

#include "vcl/Platform.h"
#include "vcl/System.h"

namespace vcl {

namespace {
// A function-local map, so that registrations from static initialisers of
// other translation units find it constructed.
std::map<std::string, ResourceData>& Table() {
    static std::map<std::string, ResourceData> table;
    return table;
}
}  // namespace

void RegisterResource(const std::string& name, const std::uint8_t* data, std::size_t size) {
    Table()[name] = ResourceData{data, size};
}

void UnregisterResource(const std::string& name) {
    Table().erase(name);
}

// Registered resources first, so that a test's replacement wins over what
// the executable carries.
bool HasResource(const std::string& name) {
    return Table().count(name) != 0 || platform::ModuleResource(name).has_value();
}

ResourceData GetResource(const std::string& name) {
    auto it = Table().find(name);
    if (it != Table().end()) return it->second;
    if (auto carried = platform::ModuleResource(name)) return *carried;
    throw EResNotFound("Resource " + name + " not found");
}

}  // namespace vcl

#include "vcl/Resources.h"

#include <map>

#include "vcl/System.h"

namespace vcl {

namespace {
// A function-local map, so that registrations from static initialisers of
// other translation units find it constructed.
std::map<std::string, ResourceData>& Table() {
    static std::map<std::string, ResourceData> table;
    return table;
}
} // namespace

void RegisterResource(const std::string& name, const std::uint8_t* data, std::size_t size) {
    Table()[name] = ResourceData{data, size};
}

void UnregisterResource(const std::string& name) { Table().erase(name); }

bool HasResource(const std::string& name) { return Table().count(name) != 0; }

ResourceData FindResource(const std::string& name) {
    auto it = Table().find(name);
    if (it == Table().end()) throw EResNotFound("Resource " + name + " not found");
    return it->second;
}

} // namespace vcl

/*
 * Turns a parsed form value into the C++ type a property needs. The kind tag is tested before the
 * matching member is read, and nothing is converted between kinds, so a mismatch goes to Bad,
 * which throws. PropEnum and PropSet look names up in a table their caller supplies, and
 * PropCharset uses the former for its names.
 */
#include "vcl/Props.h"

namespace vcl {

namespace {
// Being noreturn, it can end a function that returns a value.
[[noreturn]] void Bad(const FormValue& value, const char* expected) {
    throw EReadError("invalid value " + DescribeValue(value) + ", expected " + expected);
}
}  // namespace

int PropInt(const FormValue& value) {
    if (value.kind != FormValue::Kind::Integer) Bad(value, "an integer");
    return value.integer;
}

bool PropBool(const FormValue& value) {
    if (value.kind != FormValue::Kind::Boolean) Bad(value, "True or False");
    return value.boolean;
}

std::string PropString(const FormValue& value) {
    if (value.kind != FormValue::Kind::String) Bad(value, "a string");
    return value.text;
}

TColor PropColor(const FormValue& value) {
    if (value.kind == FormValue::Kind::Integer) return value.integer;
    TColor color = 0;
    if (value.kind == FormValue::Kind::Ident && ColorFromName(value.text, color)) return color;
    Bad(value, "a colour");
}

int PropCharset(const FormValue& value) {
    // A plain number passes unchecked, so charsets without a name in the table can still be given.
    if (value.kind == FormValue::Kind::Integer) return value.integer;
    return PropEnum(value, {{"ANSI_CHARSET", 0},
                            {"DEFAULT_CHARSET", 1},
                            {"SYMBOL_CHARSET", 2},
                            {"RUSSIAN_CHARSET", 204}});
}

int PropEnum(const FormValue& value, EnumTable table) {
    if (value.kind == FormValue::Kind::Ident)
        for (const auto& [name, number] : table)
            if (value.text == name) return number;
    // Reached only on failure, to list the accepted names in the message. Names match exactly,
    // case included.
    std::string names;
    for (const auto& entry : table) names += (names.empty() ? "" : ", ") + std::string(entry.first);
    Bad(value, ("one of " + names).c_str());
}

unsigned PropSet(const FormValue& value, EnumTable table) {
    if (value.kind != FormValue::Kind::Set) Bad(value, "a set");
    unsigned bits = 0;
    for (const std::string& item : value.items) {
        bool found = false;
        for (const auto& [name, number] : table)
            if (item == name) {
                // Table numbers are masks, not positions: elements numbered 1 and 4 give 5. A
                // repeated element changes nothing, and an empty set gives 0.
                bits |= static_cast<unsigned>(number);
                found = true;
            }
        if (!found) throw EReadError("invalid set element " + item);
    }
    return bits;
}

std::string PropResource(const FormValue& value) {
    if (value.kind != FormValue::Kind::Resource) Bad(value, "a resource such as {NAME}");
    return value.text;
}

} // namespace vcl

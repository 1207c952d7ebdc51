// Converting form description values to property values. Each throws
// EReadError with a short reason; the form reader adds the line and name.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "vcl/FormParser.h"
#include "vcl/Graphics.h"

namespace vcl {

using EnumTable = std::initializer_list<std::pair<const char*, int>>;

int PropInt(const FormValue& value);
bool PropBool(const FormValue& value);
std::string PropString(const FormValue& value);
TColor PropColor(const FormValue& value);
int PropCharset(const FormValue& value);
int PropEnum(const FormValue& value, EnumTable table);
unsigned PropSet(const FormValue& value, EnumTable table);
// The name of a built-in resource ({NAME}).
std::string PropResource(const FormValue& value);

} // namespace vcl

// Reading the fields of an agent's record as the alert cores need them:
// a text field (text or number; anything else counts as empty), the first
// non-empty of several names, and a log excerpt of the record.
#pragma once

#include <QString>

#include <initializer_list>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::agent_link {

QString field_text(const json::Json& record, std::string_view name);
QString first_field_text(const json::Json& record, std::initializer_list<std::string_view> names);
// The record's compact text cut to `limit` characters, for debug lines.
std::string record_excerpt(const json::Json& record, int limit = 200);

}  // namespace pet::agent_link

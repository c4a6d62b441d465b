/*
 * Turns JSON values into text and records file names; JsonElement indents what JsonText gives.
 */
#include "hosts/report/JsonText.h"

#include <fmt/format.h>

#include "hosts/core/FileNames.h"

namespace hosts {

void SetFile(nlohmann::ordered_json& j, const std::string& name) {
  j["file"] = name;
  if (IsText(name)) return;
  std::string hex;
  // Unsigned, so byte 0xff prints as ff where a signed char would give -1.
  for (char c : name) hex += fmt::format("{:02x}", static_cast<unsigned char>(c));
  j["file_bytes"] = hex;
}

std::string JsonText(const nlohmann::ordered_json& v, int indent) {
  return v.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string JsonElement(const nlohmann::ordered_json& v, int indent) {
  const std::string text = JsonText(v, indent);
  if (indent <= 0) return text;
  const std::string pad(2 * static_cast<size_t>(indent), ' ');
  std::string out = pad;
  // Line breaks inside strings are escaped by dump, so padding touches layout alone.
  for (char c : text) {
    out += c;
    if (c == '\n') out += pad;
  }
  return out;
}

}  // namespace hosts

// Names and values in the JSON the hosts write. In JSON, "file" holds a
// file's name with every byte that is not part of valid UTF-8 replaced by
// U+FFFD (so that any JSON reader takes it), and, for such a name only,
// "file_bytes" the name's bytes in hex (61ff2e6a786d66), from which it can be
// opened.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace hosts {

// Sets j["file"] (and j["file_bytes"] where the name is not valid UTF-8).
void SetFile(nlohmann::ordered_json& j, const std::string& name);
// The JSON text of v (indent as in nlohmann's dump: -1 on one line); bytes
// of its strings that are not valid UTF-8 are written as U+FFFD.
std::string JsonText(const nlohmann::ordered_json& v, int indent = -1);
// The same as an element of a list that is a member of an object dumped
// with that indent (two levels in), for lists written out one element at a
// time.
std::string JsonElement(const nlohmann::ordered_json& v, int indent);

}  // namespace hosts

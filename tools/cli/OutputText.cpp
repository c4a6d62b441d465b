/*
 * Makes file names and JSON fit to print whatever bytes a name holds. Utf8Length is the base:
 * IsText applies it to a whole string, ShownName uses both to decide what to escape, and SetFile
 * uses IsText to see whether a name survives in JSON. JsonElement indents what JsonText returns.
 */
#include "OutputText.h"

#include <fmt/format.h>

namespace cli {

namespace {

// The length of the valid UTF-8 sequence that begins at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  // b does not check the end of the string; cont does, so b(1) is read only after cont(1) has
  // held.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const auto cont = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, so the range starts at C2.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(1) > 0x9F) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) > 0x8F) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

bool IsText(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string ShownName(const std::string& name) {
  bool plain = IsText(name);
  for (char c : name) plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
  if (plain) return name;
  // The shell's $'...' quoting: a byte FF that is not UTF-8 becomes \377, always three digits, so
  // that a digit after it is not taken into the escape.
  std::string out = "$'";
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const size_t n = Utf8Length(name, i);
    if (n > 1) {
      out.append(name, i, n);
      i += n;
      continue;
    }
    if (c == '\'' || c == '\\') out += std::string("\\") + static_cast<char>(c);
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (n == 1 && c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    else out += fmt::format("\\{:03o}", c);
    ++i;
  }
  return out + "'";
}

void SetFile(nlohmann::ordered_json& j, const std::string& name) {
  j["file"] = name;
  // JsonText replaces invalid bytes, so "file" alone would lose them. The hex keeps them: bytes 61
  // FF give "61ff".
  if (IsText(name)) return;
  std::string hex;
  for (char c : name) hex += fmt::format("{:02x}", static_cast<unsigned char>(c));
  j["file_bytes"] = hex;
}

std::string JsonText(const nlohmann::ordered_json& v, int indent) {
  // With the default handler, dump would throw on invalid UTF-8.
  return v.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string JsonElement(const nlohmann::ordered_json& v, int indent) {
  const std::string text = JsonText(v, indent);
  if (indent <= 0) return text;
  // Two levels deep, as an element of a list inside an object: indent 2 gives 4 spaces. Line
  // breaks within strings are escaped by dump, so only layout breaks get the padding.
  const std::string pad(2 * static_cast<size_t>(indent), ' ');
  std::string out = pad;
  for (char c : text) {
    out += c;
    if (c == '\n') out += pad;
  }
  return out;
}

}  // namespace cli

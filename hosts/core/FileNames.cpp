/*
 * Checks bytes against UTF-8 and turns a name into printable text. One sequence measure serves
 * both: a length of 0 means no valid sequence begins at that byte, which fails the check and makes
 * the quoting write that byte in octal.
 */
#include "hosts/core/FileNames.h"

#include <cstddef>
#include <cstdio>

namespace hosts {

namespace {

// The length of the valid UTF-8 sequence that begins at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // The bound is tested before the read, so a sequence cut short by the end of the string gives 0
  // and nothing past it is read.
  const auto cont = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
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

}  // namespace

bool IsText(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string ShownName(const std::string& name) {
  bool plain = IsText(name);
  for (char c : name) plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
  if (plain) return name;
  std::string out = "$'";
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const size_t n = Utf8Length(name, i);
    if (n > 1) {
      out.append(name, i, n);
      i += n;
      continue;
    }
    if (c == '\'' || c == '\\')
      out += std::string("\\") + static_cast<char>(c);
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (n == 1 && c >= 0x20 && c != 0x7F)
      out += static_cast<char>(c);
    else {
      char octal[8];
      // Padded to three digits, so that a digit following in the name is not taken into the
      // escape: byte 1 before '7' gives \0017.
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(c));
      out += octal;
    }
    ++i;
  }
  return out + "'";
}

}  // namespace hosts

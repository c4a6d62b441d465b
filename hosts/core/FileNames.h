// File names as the hosts show them. Names are bytes, not always text: a
// name that is not valid UTF-8, or that holds control characters, is shown
// in text as a shell would quote it (bash's $'...' form: $'a\377.jxmf', the
// bytes that are no text in octal). No such name ever ends a command.
#pragma once

#include <string>

namespace hosts {

// The name for text output (messages, summary lines, progress).
std::string ShownName(const std::string& name);
// Whether the bytes are valid UTF-8.
bool IsText(const std::string& s);

}  // namespace hosts

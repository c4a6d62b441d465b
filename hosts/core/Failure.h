// The failures that end the reading of a recording, and the exit statuses a
// host's program gives for them.
#pragma once

#include <stdexcept>
#include <string>

namespace hosts {

// Exit statuses.
inline constexpr int kExitClean = 0;
inline constexpr int kExitDamage = 1;  // check found damage
inline constexpr int kExitUsage = 2;   // bad command line
inline constexpr int kExitInput = 3;   // the input cannot be read or recognised

// Thrown to end a command (or the reading of a recording) with a one-line
// message and an exit status.
class Failure : public std::runtime_error {
 public:
  Failure(int status, const std::string& message) : std::runtime_error(message), m_status(status) {}
  int Status() const { return m_status; }

 private:
  int m_status;
};

}  // namespace hosts

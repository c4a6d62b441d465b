// Shared pieces of the framesift tool: the error that ends a command with an
// exit status, and the entry point of each command.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace cli {

// Exit statuses.
inline constexpr int kExitClean = 0;
inline constexpr int kExitDamage = 1;   // check found damage
inline constexpr int kExitUsage = 2;    // bad command line
inline constexpr int kExitInput = 3;    // the input cannot be read or recognised

// Thrown by a command to end with a one-line message and an exit status.
class Failure : public std::runtime_error {
 public:
  Failure(int status, const std::string& message) : std::runtime_error(message), m_status(status) {}
  int Status() const { return m_status; }

 private:
  int m_status;
};

// Runs a command: its exit status, or the status of the Failure it threw
// (any other exception: the input), with its message on standard error.
int RunGuarded(int (*run)(void*), void* context);
template <class F>
int RunGuarded(F&& run) {
  return RunGuarded([](void* c) { return (*static_cast<F*>(c))(); }, &run);
}

// Parses an offset given as decimal, 0x hex or with a K/M/G suffix; throws a
// usage Failure naming what for.
uint64_t ParseOffset(const std::string& text, const char* what);

// Commands that hand a file name to the library: refuses standard input
// (usage) and names the cause when the file cannot be opened or is not a
// regular file (input).
void NeedFile(const std::string& path, const char* command);

// Why the tool does not read the path: empty for a regular file it may
// open; else the cause ("cannot open: Permission denied", "cannot read: is
// a directory", "cannot read: is a FIFO, not a regular file"). Never waits
// on a FIFO. pipeHint: the commands that read standard input say so.
std::string ReadProblem(const std::string& path, bool pipeHint = false);
// The cause for a name that leads to no regular file.
std::string NotRegular(bool directory, bool fifo, bool pipeHint);

// A packed date-time (second, minute, hour, day, month, year - 2000 in 6, 6,
// 5, 5, 4, 6 bits from bit 0) as "2024-03-09 14:30:10"; empty for 0.
std::string UnpackedTime(uint32_t packed);

}  // namespace cli

/*
 * Runs a command through a plain function pointer and turns whatever it throws into one line on
 * standard error and an exit status.
 */
#include "hosts/commands/Guarded.h"

#include <cstdio>
#include <exception>

#include "hosts/core/Failure.h"

namespace hosts {

int RunGuarded(int (*run)(void*), void* context) {
  try {
    return run(context);
  } catch (const Failure& e) {
    // Buffered output goes first, so that the message follows it on a shared terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "framesift: %s\n", e.what());
    return e.Status();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "framesift: %s\n", e.what());
    return kExitInput;
  } catch (...) {  // no exception ends the tool without its one line
    std::fflush(stdout);
    std::fprintf(stderr, "framesift: failed\n");
    return kExitInput;
  }
}

}  // namespace hosts

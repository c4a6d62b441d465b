// How a program of the tool runs a command: its exit status, or the status
// of the Failure it threw (any other exception: the input), with its message
// as one line on standard error.
#pragma once

namespace hosts {

int RunGuarded(int (*run)(void*), void* context);
template <class F>
int RunGuarded(F&& run) {
  return RunGuarded([](void* c) { return (*static_cast<F*>(c))(); }, &run);
}

}  // namespace hosts

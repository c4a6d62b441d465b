// The machine a table was measured on, for its first line: the processor
// model, the cores this process may use and the load on them, the vector
// paths the library chose and the compiler.
#pragma once

#include <string>

namespace bench {

std::string DescribeMachine();

}  // namespace bench

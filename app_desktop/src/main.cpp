// The halvercott executable. It takes no arguments and reads no settings, files or input.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "node_main.hpp"

int main() {
  using namespace halvercott::app;
  // Running out of memory anywhere ends the node with a message and status 1, never with an
  // exception that could unwind through a half-finished step.
  std::set_new_handler([] {
    std::fputs("halvercott: out of memory\n", stderr);
    std::_Exit(EXIT_FAILURE);
  });
  prepare_standard_streams();
  StandardOutput out;
  StandardError err;
  return node_main(out, err, [] { return Runtime::create(); });
}

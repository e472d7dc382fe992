// The halvercott executable. It takes no arguments and reads no settings, files or input.
#include "node_main.hpp"

int main() {
  using namespace halvercott::app;
  prepare_standard_streams();
  StandardOutput out;
  StandardError err;
  return node_main(out, err, [] { return Runtime::create(); });
}

// The process entry's logic, apart from the process: build the runtime, run the node on it and
// turn the outcome into an exit status.
#pragma once

#include <functional>

#include "driver.hpp"
#include "platform/console.hpp"
#include "platform/runtime.hpp"

namespace halvercott::app {

using RuntimeFactory = std::function<Result<Runtime>()>;

// Builds the runtime with `make_runtime` and blocks on the node's main task. Returns 0 after a
// normal run. Returns 1 when the runtime cannot be built ("Failed building the Runtime: " and the
// error on `err`, nothing on `out`) or when writing the report to `out` fails (its error on
// `err`).
int node_main(LineSink& out, LineSink& err, const RuntimeFactory& make_runtime,
              const NodeSetup& setup = {});

}  // namespace halvercott::app

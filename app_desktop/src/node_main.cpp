/*
 * Joins the runtime and the driver: the run starts only once the runtime exists, and either
 * failure is put into words on err, where a failed write is ignored because the status already
 * tells of it.
 */
#include "node_main.hpp"

#include <string>

namespace halvercott::app {

int node_main(LineSink& out, LineSink& err, const RuntimeFactory& make_runtime,
              const NodeSetup& setup) {
  Result<Runtime> runtime = make_runtime();
  if (!runtime) {
    (void)err.write("Failed building the Runtime: " + std::string(runtime.error().message()) +
                    "\n");
    return 1;
  }
  const Status run = runtime->block_on([&] { return run_node(out, setup); });
  if (!run) {
    (void)err.write("halvercott: " + std::string(run.error().message()) + "\n");
    return 1;
  }
  return 0;
}

}  // namespace halvercott::app

// The node's scripted run: creates every subsystem object in a fixed order, runs the business
// scenario through them and writes the run report, line by line, to a `LineSink`.
#pragma once

#include "halvercott/clock.hpp"
#include "halvercott/common.hpp"
#include "platform/console.hpp"
#include "scenario.hpp"

namespace halvercott::app {

// What a run is built from: the clock every subsystem reads and the scenario's built-in data.
struct NodeSetup {
  WallClock clock = system_wall_clock();
  Scenario scenario = built_in_scenario();
};

// Runs the node's main task: the report goes to `out` as each step reaches it. A failed write
// stops the run after the step that attempted it; its error is returned. Every object the run
// created is released before it returns.
[[nodiscard]] Status run_node(LineSink& out, const NodeSetup& setup = {});

}  // namespace halvercott::app

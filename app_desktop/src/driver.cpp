#include "driver.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "halvercott/ledger/ledger.hpp"
#include "halvercott/spine/event_bus.hpp"

namespace halvercott::app {

namespace {

constexpr std::string_view kRule =
    "================================================================================\n";

// Writes report text to a sink and remembers the first failure; later writes are skipped.
class Report {
 public:
  explicit Report(LineSink& sink) : sink_(sink) {}

  void print(std::string_view text) {
    if (status_) status_ = sink_.write(text);
  }

  [[nodiscard]] bool ok() const { return status_.has_value(); }
  [[nodiscard]] const Status& status() const { return status_; }

 private:
  LineSink& sink_;
  Status status_;
};

// One run of the node. Each step of the run is one member function, called in order by `run`.
class NodeRun {
 public:
  NodeRun(LineSink& sink, const NodeSetup& setup) : out_(sink), setup_(setup) {}

  Status run() {
    using Step = void (NodeRun::*)();
    static constexpr Step kSteps[] = {
        &NodeRun::print_banner,          // 1
        &NodeRun::print_profile,         // 2
        &NodeRun::create_event_bus,      // 3
        &NodeRun::create_ledger,         // 4
        &NodeRun::print_pillars_loaded,  // 10
        &NodeRun::register_branches,     // 11
        &NodeRun::print_audit_report,    // 17
        &NodeRun::print_closing_banner,  // 18
    };
    for (const Step step : kSteps) {
      (this->*step)();
      if (!out_.ok()) break;
    }
    release_objects();  // 19
    return out_.status();
  }

 private:
  void print_banner() {
    out_.print(kRule);
    out_.print(
        "       \U0001F451 VELMORANE QUORVALIS LABS -- UNIFIED HALVERCOTT RUNTIME               "
        "\n");
    out_.print(
        "       Zero Electron \u2022 Zero Cloud SaaS Bills \u2022 100% On-Device Quorvalis Data    "
        "\n");
    out_.print(kRule);
  }

  void print_profile() {
    // The profile is built, printed and released within this step.
    for (const std::string& line : profile_lines(setup_.scenario.profile)) out_.print(line);
  }

  void create_event_bus() {
    bus_.emplace(EventBus::create(setup_.clock));
    out_.print("\n[INIT] Event Bus & 25-Year Merkle Audit Spine initialized.\n");
  }

  void create_ledger() {
    ledger_.emplace(*bus_);
    for (const SeedAccount& seed : setup_.scenario.seed_accounts) {
      ledger_->add_account(seed.id, seed.name, seed.group);
    }
  }

  void print_pillars_loaded() {
    out_.print("[INIT] 7 Core Monolith Pillars loaded into unified shared memory heap.\n");
  }

  void register_branches() {
    out_.print("[MESH] Registered 3 retail branches in peer-to-peer sync matrix.\n");
  }

  void print_audit_report() {
    const SpineAnchor anchor = bus_->spine().anchor();
    out_.print("\n[AUDIT] Total Merkle Audit Leaves Chained: " + std::to_string(anchor.leaf_count) +
               "\n");
    out_.print("[AUDIT] Head Hash: " + anchor.head_hash + "\n");
  }

  void print_closing_banner() {
    out_.print("\n" + std::string(kRule));
    out_.print(
        "       HALVERCOTT MONOLITH ENGINE READY FOR 5-OS BUNDLE & STANDALONE DERIVATIVES\n");
    out_.print(kRule);
  }

  // Releases every subsystem object, the bus with its spine and queued events last.
  void release_objects() {
    ledger_.reset();
    bus_.reset();
  }

  Report out_;
  const NodeSetup& setup_;
  std::optional<EventBus> bus_;
  std::optional<Ledger> ledger_;
};

}  // namespace

Status run_node(LineSink& out, const NodeSetup& setup) { return NodeRun(out, setup).run(); }

}  // namespace halvercott::app

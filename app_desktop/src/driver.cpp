/*
 * Runs the node's script as a table of steps that share one NodeRun object. Early steps fill the
 * optional members with subsystems, later steps work through them, and the text goes to the sink
 * by way of Report. The event bus is made first because the ledger, CRM pipeline, agent fleet and
 * branch mesh are all constructed from it. After each step the loop looks at the report's state
 * and stops at the first failed write. Whether the steps finish or stop early, the subsystems are
 * released before the status is returned.
 */
#include "driver.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "halvercott/agents/adapter_registry.hpp"
#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/crm/crm_pipeline.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/mesh/branch_mesh.hpp"
#include "halvercott/sheet/sheet.hpp"
#include "halvercott/spine/event_bus.hpp"
#include "report.hpp"

namespace halvercott::app {

namespace {

constexpr std::string_view kRule =
    "================================================================================\n";

// Writes report text to a sink and remembers the first failure; later writes are skipped.
class Report {
 public:
  explicit Report(LineSink& sink) : sink_(sink) {}

  void print(std::string_view text) {
    // Once status_ holds an error the sink is not called again, so the error returned is the first
    // one and no later text can follow a gap. Steps can therefore print several lines without
    // checking each.
    if (status_) status_ = sink_.write(text);
  }

  [[nodiscard]] bool ok() const { return status_.has_value(); }
  [[nodiscard]] const Status& status() const { return status_; }

 private:
  LineSink& sink_;
  Status status_;
};

// One run of the node. Each step of the run is one member function, called in order by `run`;
// the subsystem objects live from the step that creates them until `release_objects`.
class NodeRun {
 public:
  // Only references to the sink, clock and scenario are kept, so all three must outlive this
  // object. A defaulted setup in run_node does, since that temporary lasts until the caller's full
  // expression ends.
  NodeRun(LineSink& sink, const NodeSetup& setup)
      : out_(sink), clock_(setup.clock), scenario_(setup.scenario) {}

  Status run() {
    using Step = void (NodeRun::*)();
    // The order is a precondition, not just a layout: steps dereference the optionals without
    // testing them. Moving register_branches above create_branch_mesh, for example, would
    // dereference an empty mesh_.
    static constexpr Step kSteps[] = {
        &NodeRun::print_banner,             // 1
        &NodeRun::print_profile,            // 2
        &NodeRun::create_event_bus,         // 3
        &NodeRun::create_ledger,            // 4
        &NodeRun::create_crm_pipeline,      // 5
        &NodeRun::create_sheet,             // 6
        &NodeRun::create_agent_fleet,       // 7
        &NodeRun::create_branch_mesh,       // 8
        &NodeRun::create_adapter_registry,  // 9
        &NodeRun::print_pillars_loaded,     // 10
        &NodeRun::register_branches,        // 11
        &NodeRun::run_crm_scenario,         // 12
        &NodeRun::invoice_and_post,         // 13
        &NodeRun::inject_sale_row,          // 14
        &NodeRun::print_agent_report,       // 15
        &NodeRun::print_adapter_report,     // 16
        &NodeRun::print_audit_report,       // 17
        &NodeRun::print_closing_banner,     // 18
    };
    for (const Step step : kSteps) {
      (this->*step)();
      // The check comes after a whole step, so work a step does after its failed print still
      // happens unless the step tests ok() itself, as run_crm_scenario does.
      if (!out_.ok()) break;
    }
    // Also reached after an early stop, when some members may still be empty; resetting an empty
    // optional does nothing.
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
    for (const std::string& line : profile_lines(scenario_.profile)) out_.print(line);
  }

  void create_event_bus() {
    // The bus gets the same clock that later stamps the deal and goes to auto_invoice.
    bus_.emplace(EventBus::create(clock_));
    out_.print("\n[INIT] Event Bus & 25-Year Merkle Audit Spine initialized.\n");
  }

  void create_ledger() {
    ledger_.emplace(*bus_);
    for (const SeedAccount& seed : scenario_.seed_accounts) {
      (void)ledger_->add_account(seed.id, seed.name, seed.group);  // the seed ids differ
    }
  }

  void create_crm_pipeline() { crm_.emplace(*bus_); }

  void create_sheet() {
    sheet_.emplace();
    for (const SheetColumn& column : scenario_.sheet_columns) {
      sheet_->add_column(column.key, column.header, column.width);
    }
  }

  void create_agent_fleet() {
    fleet_.emplace(*bus_);
    for (const AgentSpec& agent : scenario_.agents) {
      fleet_->register_agent(agent.id, agent.name, agent.kind, agent.memory_bytes);
    }
  }

  void create_branch_mesh() { mesh_.emplace(*bus_); }

  void create_adapter_registry() { adapters_.emplace(scenario_.adapter); }

  void print_pillars_loaded() {
    out_.print("[INIT] 7 Core Monolith Pillars loaded into unified shared memory heap.\n");
  }

  void register_branches() {
    for (const BranchSpec& branch : scenario_.branches) {
      mesh_->register_branch(branch.id, branch.name, branch.address);
    }
    // The 3 is fixed text and is not counted from scenario_.branches, so the two have to be kept
    // in step by hand.
    out_.print("[MESH] Registered 3 retail branches in peer-to-peer sync matrix.\n");
  }

  void run_crm_scenario() {
    // Works on a copy because the scenario is const and belongs to the caller; only the copy gets
    // the creation time.
    Deal deal = scenario_.deal;
    deal.created_at_ms = unix_millis(clock_());
    // The id is saved before the deal is moved away, since deal must not be relied on for it
    // afterwards.
    const std::string deal_id = deal.id;
    crm_->add_deal(std::move(deal));
    // The title and amount are fixed text, not read from the deal, so a change to the scenario's
    // deal does not show here.
    out_.print("\n[CRM] Deal created: 'Enterprise Quorvalis Suite Licensing' (INR 5,00,000)\n");
    out_.print("[CRM] Moving Deal to Closed-Won...\n");
    // If either line could not be written, the deal is not moved, so the run does not go on to a
    // change it failed to announce.
    if (!out_.ok()) return;
    (void)crm_->mark_closed_won(deal_id);  // a failed move is not reported
  }

  // A refused posting becomes a report line and not a run failure: the next steps still run, and
  // the exit status depends only on writing.
  void invoice_and_post() { out_.print(posting_outcome_line(auto_invoice(*ledger_, clock_))); }

  void inject_sale_row() {
    SheetRow row;
    // If a key appears twice in the scenario's row, the later value wins.
    for (const auto& [key, value] : scenario_.sale_row) row.insert_or_assign(key, value);
    sheet_->add_row(std::move(row));
    // The count is read after the insertion, so it takes in the new row.
    out_.print(sheet_rows_line(sheet_->row_count()));
  }

  void print_agent_report() {
    out_.print("\n[AGENTS] Autonomous WASM Agent Fleet Status:\n");
    for (const Agent& agent : fleet_->list_agents()) out_.print(agent_status_line(agent));
  }

  void print_adapter_report() {
    // With no active adapter the section is left out altogether, along with its leading empty
    // line.
    if (const std::optional<AdapterRecord> adapter = adapters_->active_adapter()) {
      out_.print(adapter_line(*adapter));
    }
  }

  void print_audit_report() {
    // The count and the hash come from one anchor, so both lines describe the same state of the
    // spine.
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

  // Releases every subsystem object, in reverse order of creation; the bus with its spine and
  // any queued events goes last.
  void release_objects() {
    adapters_.reset();
    mesh_.reset();
    fleet_.reset();
    sheet_.reset();
    crm_.reset();
    ledger_.reset();
    bus_.reset();
  }

  Report out_;
  const WallClock& clock_;
  const Scenario& scenario_;
  // Optionals let each subsystem be built in its own step and released at a chosen moment. Keep
  // them declared in order of creation: if an exception leaves run, release_objects is skipped and
  // the members are destroyed in reverse order of declaration, which again leaves the bus until
  // last.
  std::optional<EventBus> bus_;
  std::optional<Ledger> ledger_;
  std::optional<CrmPipeline> crm_;
  std::optional<Sheet> sheet_;
  std::optional<AgentFleet> fleet_;
  std::optional<BranchMesh> mesh_;
  std::optional<AdapterRegistry> adapters_;
};

}  // namespace

Status run_node(LineSink& out, const NodeSetup& setup) { return NodeRun(out, setup).run(); }

}  // namespace halvercott::app

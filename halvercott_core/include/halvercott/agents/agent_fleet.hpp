// The agent fleet: the node's registry of autonomous agents. It keeps their records only;
// nothing runs, schedules or stops an agent, and a record never changes once registered.
//
// Thread safety: an `AgentFleet` is a cheap handle; copies share one list behind a
// reader-writer lock. `register_agent` holds the write side for the append; `list_agents` holds
// the read side only while copying, so callers print from the copy with no lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/spine/event_bus.hpp"

namespace halvercott {

// What an agent looks after. The fleet stores the code and reads it nowhere.
enum class AgentKind : std::uint8_t {
  Inventory = 0,
  SalesNudger = 1,
  SocialDispatcher = 2,
  ContentCrafter = 3,
};

// The status every agent is registered with.
inline constexpr std::string_view kAgentActiveStatus = "Active - Monitoring Local State";

struct Agent {
  std::string id;
  std::string name;
  std::string status;
  std::uint64_t memory_bytes = 0;
  AgentKind kind = AgentKind::Inventory;

  friend bool operator==(const Agent&, const Agent&) = default;
};

class AgentJournal;  // see journal.hpp

class AgentFleet {
 public:
  // Creates an empty fleet holding its own bus handle, for agents that announce actions.
  explicit AgentFleet(EventBus bus);

  // The same, its agents kept by `journal` (a store on disk) before they count.
  AgentFleet(EventBus bus, std::shared_ptr<AgentJournal> journal);

  // Appends an agent with copies of `id` and `name` and the active status. Duplicate ids are
  // kept, in registration order. Fails only with a journal, with its error, changing nothing.
  Status register_agent(std::string_view id, std::string_view name, AgentKind kind,
                        std::uint64_t memory_bytes) noexcept;

  // Restoring a fleet read back from storage, before it is used: appends without the journal.
  void restore_agent(Agent agent);

  // A complete copy of the agents, in registration order.
  [[nodiscard]] std::vector<Agent> list_agents() const;

 private:
  struct Registry;  // the agents behind their lock, and the bus handle

  std::shared_ptr<Registry> registry_;
};

}  // namespace halvercott

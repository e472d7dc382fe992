#include "halvercott/agents/agent_fleet.hpp"

#include "common/shared_list.hpp"
#include "halvercott/agents/journal.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

struct AgentFleet::Registry {
  Registry(EventBus bus_handle, std::shared_ptr<AgentJournal> journal_to_use)
      : bus(std::move(bus_handle)), journal(std::move(journal_to_use)) {}

  SharedList<Agent> agents;
  EventBus bus;  // held for the run; nothing publishes through it yet
  const std::shared_ptr<AgentJournal> journal;  // or null: the fleet lives in memory alone
};

AgentFleet::AgentFleet(EventBus bus)
    : registry_(std::make_shared<Registry>(std::move(bus), nullptr)) {}

AgentFleet::AgentFleet(EventBus bus, std::shared_ptr<AgentJournal> journal)
    : registry_(std::make_shared<Registry>(std::move(bus), std::move(journal))) {}

Status AgentFleet::register_agent(std::string_view id, std::string_view name, AgentKind kind,
                                  std::uint64_t memory_bytes) noexcept try {
  Agent agent{std::string(id), std::string(name), std::string(kAgentActiveStatus), memory_bytes,
              kind};
  return registry_->agents.append(
      std::move(agent), registry_->journal,
      [](AgentJournal& journal, const Agent& kept, std::uint64_t position) {
        return journal.register_agent(kept, position);
      });
} catch (...) {
  internal::stop_on_exception();
}

void AgentFleet::restore_agent(Agent agent) { registry_->agents.append(std::move(agent)); }

std::vector<Agent> AgentFleet::list_agents() const { return registry_->agents.snapshot(); }

}  // namespace halvercott

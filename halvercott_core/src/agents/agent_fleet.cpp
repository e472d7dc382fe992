#include "halvercott/agents/agent_fleet.hpp"

#include "common/shared_list.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

struct AgentFleet::Registry {
  explicit Registry(EventBus bus_handle) : bus(std::move(bus_handle)) {}

  SharedList<Agent> agents;
  EventBus bus;  // held for the run; nothing publishes through it yet
};

AgentFleet::AgentFleet(EventBus bus) : registry_(std::make_shared<Registry>(std::move(bus))) {}

void AgentFleet::register_agent(std::string_view id, std::string_view name, AgentKind kind,
                                std::uint64_t memory_bytes) noexcept try {
  registry_->agents.append(Agent{std::string(id), std::string(name),
                                 std::string(kAgentActiveStatus), memory_bytes, kind});
} catch (...) {
  internal::stop_on_exception();
}

std::vector<Agent> AgentFleet::list_agents() const { return registry_->agents.snapshot(); }

}  // namespace halvercott

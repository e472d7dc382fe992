#include "halvercott/agents/agent_fleet.hpp"

namespace halvercott {

void AgentFleet::register_agent(std::string_view id, std::string_view name, AgentKind kind,
                                std::uint64_t memory_bytes) {
  agents_.append(Agent{std::string(id), std::string(name), std::string(kAgentActiveStatus),
                       memory_bytes, kind});
}

}  // namespace halvercott

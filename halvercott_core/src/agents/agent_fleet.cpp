#include "halvercott/agents/agent_fleet.hpp"

namespace halvercott {

void AgentFleet::register_agent(std::string_view id, std::string_view name, AgentKind kind,
                                std::uint64_t memory_bytes) noexcept try {
  agents_.append(Agent{std::string(id), std::string(name), std::string(kAgentActiveStatus),
                       memory_bytes, kind});
} catch (...) {
  internal::stop_on_exception();
}

}  // namespace halvercott

// What an agent fleet kept somewhere durable (a store file) hands to that place before an agent
// is registered (see halvercott/ledger/journal.hpp): called with the fleet's lock held, with the
// agent's position from 0; nothing changes unless it succeeds.
#pragma once

#include <cstdint>

#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/common.hpp"

namespace halvercott {

class AgentJournal {
 public:
  virtual ~AgentJournal() = default;
  [[nodiscard]] virtual Status register_agent(const Agent& agent, std::uint64_t position) = 0;
};

}  // namespace halvercott

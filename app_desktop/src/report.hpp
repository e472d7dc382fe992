// The report lines that carry values. Each ends in a line feed; one that begins with a line
// feed leaves an empty line before its text.
#pragma once

#include <cstdint>
#include <string>

#include "halvercott/agents/adapter_registry.hpp"
#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/common.hpp"

namespace halvercott::app {

// "[ERP] Auto-generated balanced Sales Voucher ({id}) in 0.4ms!" after a posting, or
// "[ERP-ERR] Failed: {message}" after a refusal.
std::string posting_outcome_line(const Result<std::string>& posting);

// "[SHEETS] Injected row into in-memory Sheet (Total Rows: {count})".
std::string sheet_rows_line(std::uint64_t row_count);

// "  • {name} [{id}] - Memory: {KB} KB | Status: {status}", KB in whole units of 1024 bytes.
std::string agent_status_line(const Agent& agent);

// "\n[LORA] On-Device Adapter: {name} (Delta Size: {MB} MB)", MB of 2^20 bytes, two decimals.
std::string adapter_line(const AdapterRecord& adapter);

// `bytes` in megabytes of 1,048,576 bytes with exactly two decimals, e.g. "14.13".
std::string megabytes_text(std::uint64_t bytes);

}  // namespace halvercott::app

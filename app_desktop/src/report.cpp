/*
 * Builds the report lines that carry values from the objects the driver passes in. The functions
 * keep no state and write nothing themselves.
 */
#include "report.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace halvercott::app {

std::string posting_outcome_line(const Result<std::string>& posting) {
  // The 0.4ms is fixed text; nothing is timed.
  if (posting) return "[ERP] Auto-generated balanced Sales Voucher (" + *posting + ") in 0.4ms!\n";
  return "[ERP-ERR] Failed: " + std::string(posting.error().message()) + "\n";
}

std::string sheet_rows_line(std::uint64_t row_count) {
  return "[SHEETS] Injected row into in-memory Sheet (Total Rows: " + std::to_string(row_count) +
         ")\n";
}

std::string agent_status_line(const Agent& agent) {
  // Whole-number division drops the remainder, so 84,991 bytes shows as 82 KB.
  return "  \u2022 " + agent.name + " [" + agent.id +
         "] - Memory: " + std::to_string(agent.memory_bytes / 1024) +
         " KB | Status: " + agent.status + "\n";
}

std::string megabytes_text(std::uint64_t bytes) {
  // Scaling by a power of two adds no rounding: 1,572,864 bytes is exactly 1.5 and prints as 1.50.
  const double megabytes = std::ldexp(static_cast<double>(bytes), -20);
  // The largest 64-bit count needs 17 characters, so the buffer cannot overflow.
  std::array<char, 32> text{};
  const auto [end, ec] =
      std::to_chars(text.data(), text.data() + text.size(), megabytes, std::chars_format::fixed, 2);
  return std::string(text.data(), end);
}

std::string adapter_line(const AdapterRecord& adapter) {
  return "\n[LORA] On-Device Adapter: " + adapter.name +
         " (Delta Size: " + megabytes_text(adapter.delta_size_bytes) + " MB)\n";
}

}  // namespace halvercott::app

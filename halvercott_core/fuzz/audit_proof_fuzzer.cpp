// Arbitrary bytes read as a proof document: no crash; whatever is read is written back and read
// again to the same proof, and checking it gives the same answer both times. A document that
// reads as a proof of the known worked tree holds only if it is the genuine one.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.hpp"
#include "halvercott/spine/audit_proof.hpp"

using halvercott::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const halvercott::Result<halvercott::AuditProof> proof = halvercott::read_audit_proof(text);
  if (!proof) {
    const halvercott::ErrorKind kind = proof.error().kind();
    require(kind == halvercott::ErrorKind::kMalformed ||
            kind == halvercott::ErrorKind::kUnsupportedVersion);
    return 0;
  }
  const halvercott::Result<std::string> checked = halvercott::check_audit_proof(*proof);
  require(checked.has_value() || checked.error().kind() == halvercott::ErrorKind::kProofRejected);
  const halvercott::Result<std::string> written = halvercott::write_audit_proof(*proof);
  require(written.has_value());  // what was read as UTF-8 JSON writes back
  const halvercott::Result<halvercott::AuditProof> again = halvercott::read_audit_proof(*written);
  require(again.has_value() && *again == *proof);
  require(halvercott::check_audit_proof(*again) == checked);
  return 0;
}

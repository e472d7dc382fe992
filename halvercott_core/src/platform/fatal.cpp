#include "platform/fatal.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "halvercott/common.hpp"

namespace halvercott {

namespace {

std::atomic<FatalHandler> fatal_handler{nullptr};

}  // namespace

FatalHandler set_fatal_handler(FatalHandler handler) noexcept {
  return fatal_handler.exchange(handler, std::memory_order_acq_rel);
}

}  // namespace halvercott

namespace halvercott::platform {

void fatal(std::string_view message) noexcept {
  if (const FatalHandler handler = fatal_handler.load(std::memory_order_acquire)) {
    handler(message);
  }
  // stderr is unbuffered; a failure to write here cannot be reported anywhere else.
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  // A plain failure status: no core dump, no crash dialog, and no exit handlers or static
  // destructors running while other threads may still use what they would destroy.
  std::_Exit(EXIT_FAILURE);
}

}  // namespace halvercott::platform

namespace halvercott::internal {

void stop_on_exception() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    platform::fatal("out of memory");
  } catch (const std::exception& error) {
    platform::fatal(error.what());
  } catch (...) {
    platform::fatal("unexpected exception");
  }
}

}  // namespace halvercott::internal

// The node's asynchronous runtime: a pool of worker threads, one per logical processor, and a
// way to run the node's main task on the calling thread until it completes.
//
// The main task runs on the thread that calls `block_on`; the workers stay idle and wait only
// to be stopped. Destroying the runtime stops and joins every worker.
//
// Thread safety: create, use and destroy a runtime on one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "halvercott/common.hpp"

namespace halvercott::app {

class Runtime {
 public:
  // Starts a thread running `body`. May throw std::system_error when no thread can be started;
  // the runtime turns that into an error value.
  using ThreadStarter = std::function<std::jthread(std::function<void()> body)>;

  // Starts `workers` idle worker threads (at least one) with `start`. When a thread cannot be
  // started, the workers already running are stopped and joined and the error's description is
  // returned.
  [[nodiscard]] static Result<Runtime> create(std::size_t workers, const ThreadStarter& start);

  // One worker per logical processor, started as ordinary threads.
  [[nodiscard]] static Result<Runtime> create();

  Runtime(Runtime&&) noexcept;
  Runtime& operator=(Runtime&&) noexcept;
  ~Runtime();

  // Runs `main_task` on the calling thread and returns its result once it has completed.
  template <typename Task>
  decltype(auto) block_on(Task&& main_task) {
    return std::forward<Task>(main_task)();
  }

  [[nodiscard]] std::size_t worker_count() const;

 private:
  struct Pool;
  explicit Runtime(std::unique_ptr<Pool> pool);
  std::unique_ptr<Pool> pool_;
};

}  // namespace halvercott::app

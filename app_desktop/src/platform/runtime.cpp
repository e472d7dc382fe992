#include "platform/runtime.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

namespace halvercott::app {

struct Runtime::Pool {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;  // guarded by mutex
  std::vector<std::jthread> workers;

  // A worker has no work to take: it waits until it is asked to stop.
  void idle() {
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return stopping; });
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    workers.clear();  // joins each worker
  }
};

Runtime::Runtime(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}
Runtime::Runtime(Runtime&&) noexcept = default;
Runtime& Runtime::operator=(Runtime&&) noexcept = default;
Runtime::~Runtime() = default;

Result<Runtime> Runtime::create(std::size_t workers, const ThreadStarter& start) {
  const std::size_t count = workers == 0 ? 1 : workers;
  auto pool = std::make_unique<Pool>();
  pool->workers.reserve(count);
  try {
    for (std::size_t i = 0; i < count; ++i) {
      Pool* shared = pool.get();
      pool->workers.push_back(start([shared] { shared->idle(); }));
    }
  } catch (const std::system_error& error) {
    return fail(ErrorKind::kUnavailable,
                error.what());  // the pool's destructor stops and joins what was started
  }
  return Runtime(std::move(pool));
}

Result<Runtime> Runtime::create() {
  return create(std::thread::hardware_concurrency(),
                [](std::function<void()> body) { return std::jthread(std::move(body)); });
}

std::size_t Runtime::worker_count() const { return pool_ ? pool_->workers.size() : 0; }

}  // namespace halvercott::app

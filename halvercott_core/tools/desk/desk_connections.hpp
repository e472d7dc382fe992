// How the desk takes its connections, so that no connection that sends nothing, or sends slowly,
// keeps anyone else from being answered:
//
// - A connection accepted waits in a room of its own (one thread polling every socket) until
//   its request line and headers have all arrived; only then does it go to a worker. A
//   connection whose headers are not whole within kHeaderSeconds, or which sends more than
//   kHeaderBytes of them, is closed; so is one left idle between requests past
//   kKeepAliveSeconds, and one is served kKeepAliveRequests at most.
// - The room holds kRoomPerAddress connections from one address and kRoomConnections in all:
//   past that the longest waiting is closed, so that the newest (a person's, who sends at once)
//   is the one that stays.
// - The workers (kWorkers) take requests from a queue of kQueueLength; a request that finds it
//   full is answered 503 at once.
// - A request's body is read through a stream that stops at the desk's limit as it arrives,
//   chunked or not, and a body read slower than kBodySeconds in all is cut off.
//
// The HTTP of each request is still the kept library's: the worker hands the stream to its
// process_request. Thread safety: the room and the queue each sit behind their own mutex; the
// room's thread and the workers share nothing else.
#pragma once

#include <httplib.h>  // on Windows, before anything of the system's: it brings winsock2.h first

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvercott::tools {

inline constexpr int kHeaderSeconds = 10;
inline constexpr std::size_t kHeaderBytes = 16 * 1024;
inline constexpr int kKeepAliveSeconds = 5;
inline constexpr std::size_t kKeepAliveRequests = 100;
inline constexpr std::size_t kRoomPerAddress = 32;
inline constexpr std::size_t kRoomConnections = 256;
inline constexpr std::size_t kWorkers = 4;
inline constexpr std::size_t kQueueLength = 64;
inline constexpr int kBodySeconds = 30;
inline constexpr int kReadSeconds = 5;

// The desk's HTTP server: the kept library's, its connections taken as above. `body_limit` is
// the most a request's body may hold.
class DeskServer : public httplib::Server {
 public:
  explicit DeskServer(std::size_t body_limit);
  ~DeskServer() override;
  DeskServer(const DeskServer&) = delete;
  DeskServer& operator=(const DeskServer&) = delete;

  // Serves until stop(); then closes every connection it holds and ends its threads. Whether it
  // served.
  bool serve();

  // A connection: its socket, its address, what has been read of it and not yet handed on, and
  // how many requests it has carried.
  struct Connection {
    socket_t socket;
    std::string address;
    std::string read;  // bytes read ahead of the library: the start of the next request
    std::size_t requests = 0;
    long long deadline_ms = 0;  // when it is closed, unless its headers are whole
    long long since_ms = 0;     // when it came into the room
  };

 private:
  // The library's accept loop hands each socket here, on one of its pool's threads: it goes to
  // the room at once.
  bool process_and_close_socket(socket_t sock) override;

  void room_loop();
  void worker_loop();
  void admit(Connection connection);
  void hand_on(Connection connection);  // to the queue, or answered 503
  void serve_one(Connection connection);
  void wake_room();

  const std::size_t body_limit_;
  std::mutex room_mutex_;
  std::vector<Connection> arriving_;  // guarded by room_mutex_: admitted, not yet polled
  bool stopping_ = false;             // guarded by room_mutex_ and queue_mutex_
  std::mutex queue_mutex_;
  std::condition_variable queue_ready_;
  std::deque<Connection> queue_;  // guarded by queue_mutex_
  socket_t wake_read_;
  socket_t wake_write_;
  std::vector<std::thread> threads_;
};

}  // namespace halvercott::tools

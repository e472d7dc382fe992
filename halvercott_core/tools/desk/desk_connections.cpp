/*
 * Runs the desk's sockets on one polling thread and a few workers, so that a slow sender holds up
 * the polling room and not a worker. An accepted socket goes through admit into the arriving list,
 * and room_loop polls it until its headers end. Then hand_on queues it, and a worker serves one
 * request through a DeskStream and either closes the connection or admits it again. A Connection
 * is passed on by move, and whoever holds it must close its socket or hand it on. A byte on a
 * socket pair wakes the poll when something arrives or the server stops.
 */
#include "desk/desk_connections.hpp"

#if defined(_WIN32)
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string_view>

namespace halvercott::tools {

namespace {

#if defined(_WIN32)
using PollSocket = WSAPOLLFD;
int poll_sockets(PollSocket* sockets, std::size_t count, int timeout_ms) {
  return ::WSAPoll(sockets, static_cast<ULONG>(count), timeout_ms);
}
void close_socket(socket_t socket) { ::closesocket(socket); }
constexpr int kNoSignal = 0;
#else
using PollSocket = pollfd;
int poll_sockets(PollSocket* sockets, std::size_t count, int timeout_ms) {
  return ::poll(sockets, static_cast<nfds_t>(count), timeout_ms);
}
void close_socket(socket_t socket) { ::close(socket); }
// Makes a send to a peer that has gone return an error, where SIGPIPE would by default end the
// whole process.
constexpr int kNoSignal = MSG_NOSIGNAL;
#endif

// Taken from the steady clock, so that setting the system's time moves no deadline. The values are
// good for comparing with one another, not as dates.
long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whether `socket` is ready for `events` within `timeout_ms`.
bool ready(socket_t socket, short events, long long timeout_ms) {
  PollSocket one{};
  one.fd = socket;
  one.events = events;
  // A deadline already past gives a negative wait, which poll would take as no limit at all, so it
  // becomes 0. The upper bound keeps the value within an int.
  const int timeout = static_cast<int>(std::clamp<long long>(timeout_ms, 0, 60'000));
  // A hang-up or an error counts as ready, so that the caller's next recv or send reports it at
  // once and does not wait out the time.
  return poll_sockets(&one, 1, timeout) > 0 && (one.revents & (events | POLLHUP | POLLERR)) != 0;
}

#if defined(_WIN32)
using IoSize = int;  // what Winsock's recv and send take as a length
#else
using IoSize = std::size_t;
#endif

// Gives the bytes read, 0 when the peer has closed its side, and a negative number on an error.
long long receive(socket_t socket, char* into, std::size_t size) {
  return ::recv(socket, into, static_cast<IoSize>(size), 0);
}

long long send_some(socket_t socket, const char* from, std::size_t size) {
  return ::send(socket, from, static_cast<IoSize>(size), kNoSignal);
}

void shut(socket_t socket) {
#if defined(_WIN32)
  ::shutdown(socket, SD_BOTH);
#else
  ::shutdown(socket, SHUT_RDWR);
#endif
  close_socket(socket);
}

// A short answer written at once (as much as the socket takes now), then the connection closed.
void answer_and_close(socket_t socket, std::string_view status) {
  const std::string text = std::string(status) + "\n";
  // The status line's text is the body as well: "503 Service Unavailable" is 23 characters and the
  // newline makes Content-Length 24.
  const std::string reply = "HTTP/1.1 " + std::string(status) +
                            "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                            std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
  // A wait of 0 means a peer that takes nothing now gets no answer. The room's thread calls this
  // too and must not be kept waiting by one peer.
  if (ready(socket, POLLOUT, 0)) (void)send_some(socket, reply.data(), reply.size());
  shut(socket);
}

std::string address_of(socket_t socket) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  // On failure the address is "", and such connections are counted together as one address in the
  // room.
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const void* at =
      peer.ss_family == AF_INET6
          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr)
          : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&peer)->sin_addr);
  if (::inet_ntop(peer.ss_family, at, text, sizeof text) == nullptr) return {};
  return text;
}

void ip_and_port(socket_t socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  // On failure `ip` and `port` keep what the caller put there.
  if (got != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    (void)::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  } else {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    (void)::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  }
  ip = text;
}

// A pair of connected sockets: one to wake the room's poll, one it polls.
bool wake_pair(socket_t& read_end, socket_t& write_end) {
#if defined(_WIN32)
  // WSAPoll takes sockets alone, so the pair is made by connecting to a listener on the loopback
  // address.
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // The port was left 0, so bind picks a free one and getsockname reads it back into `address` for
  // the connect below.
  const bool listening =
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      ::listen(listener, 1) == 0;
  write_end = listening ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
  const bool connected =
      write_end != INVALID_SOCKET &&
      ::connect(write_end, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  read_end = connected ? ::accept(listener, nullptr, nullptr) : INVALID_SOCKET;
  ::closesocket(listener);
  if (read_end == INVALID_SOCKET) return false;
  u_long nonblocking = 1;
  ::ioctlsocket(read_end, static_cast<long>(FIONBIO), &nonblocking);
  return true;
#else
  // Both ends are made nonblocking: the room drains its end until nothing is left, and a waker
  // does not stall on a full buffer, whose waiting bytes will wake the room anyway.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return false;
  read_end = ends[0];
  write_end = ends[1];
  ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) | O_NONBLOCK);
  ::fcntl(write_end, F_SETFL, ::fcntl(write_end, F_GETFL) | O_NONBLOCK);
  return true;
#endif
}

// A request read through the connection: first the bytes the room read ahead, then the socket,
// each read waiting kReadSeconds at most and the whole request kBodySeconds; past `allowance`
// bytes in all (the headers, the body limit and a chunked body's framing), it reads no more.
class DeskStream : public httplib::Stream {
 public:
  // The time for the whole request starts here, when a worker takes it up, and not when the
  // connection arrived.
  DeskStream(DeskServer::Connection& connection, std::size_t allowance)
      : connection_(connection),
        allowance_(allowance),
        deadline_ms_(now_ms() + kBodySeconds * 1000) {}

  bool is_readable() const override {
    // Bytes read ahead count as readable without asking the socket, which may have nothing more to
    // send.
    return at_ < connection_.read.size() || ready(connection_.socket, POLLIN, wait_ms());
  }
  bool is_writable() const override {
    return ready(connection_.socket, POLLOUT, kReadSeconds * 1000);
  }
  ssize_t read(char* ptr, size_t size) override {
    // Marks the stream as cut off, so that serve_one closes the connection: the unread rest of
    // this request would otherwise be taken for the start of the next.
    if (taken_ >= allowance_) {
      cut_off_ = true;
      return -1;
    }
    // With 100 bytes of the allowance left, a read of 4096 is cut to 100, and the next one fails
    // above.
    size = std::min(size, allowance_ - taken_);
    // A read takes from the bytes read ahead or from the socket, not both, so it may return fewer
    // than asked while more is on its way.
    if (at_ < connection_.read.size()) {
      const std::size_t n = std::min(size, connection_.read.size() - at_);
      std::memcpy(ptr, connection_.read.data() + at_, n);
      at_ += n;
      taken_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!ready(connection_.socket, POLLIN, wait_ms())) {
      cut_off_ = true;
      return -1;
    }
    const long long n = receive(connection_.socket, ptr, size);
    if (n <= 0) {
      cut_off_ = true;
      return -1;
    }
    taken_ += static_cast<std::size_t>(n);
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    // The socket may take fewer bytes than offered; the count returned says how many went.
    return static_cast<ssize_t>(send_some(connection_.socket, ptr, size));
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip_and_port(connection_.socket, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip_and_port(connection_.socket, false, ip, port);
  }
  socket_t socket() const override { return connection_.socket; }

  // Whether it stopped a request short: a read that timed out, a closed peer, the allowance.
  [[nodiscard]] bool cut_off() const { return cut_off_; }
  // What was read ahead and not taken: the start of the next request.
  [[nodiscard]] std::string rest() const { return connection_.read.substr(at_); }

 private:
  long long wait_ms() const {
    // 28 seconds into a request 2000 ms remain, less than the 5000 of a single read, so the wait
    // is 2000. Past the deadline this is negative, and `ready` makes it 0.
    return std::min<long long>(kReadSeconds * 1000, deadline_ms_ - now_ms());
  }

  // A reference, so the connection must stay where it is until the stream is done with it.
  DeskServer::Connection& connection_;
  const std::size_t allowance_;
  const long long deadline_ms_;
  // Place in the bytes read ahead; `taken_` also counts what came from the socket.
  std::size_t at_ = 0;
  std::size_t taken_ = 0;
  bool cut_off_ = false;
};

}  // namespace

DeskServer::DeskServer(std::size_t body_limit)
    : body_limit_(body_limit), wake_read_(INVALID_SOCKET), wake_write_(INVALID_SOCKET) {
  // The library keeps its own limit on a body, while the stream's allowance bounds the bytes read
  // for the request as a whole.
  set_payload_max_length(body_limit);
  set_read_timeout(kReadSeconds, 0);
  set_write_timeout(kReadSeconds, 0);
}

DeskServer::~DeskServer() {
  if (wake_read_ != INVALID_SOCKET) close_socket(wake_read_);
  if (wake_write_ != INVALID_SOCKET) close_socket(wake_write_);
}

bool DeskServer::serve() {
  // Made before the threads start, as the room polls one end from its first round.
  if (!wake_pair(wake_read_, wake_write_)) return false;
  threads_.emplace_back([this] { room_loop(); });
  for (std::size_t i = 0; i < kWorkers; ++i) threads_.emplace_back([this] { worker_loop(); });
  // Blocks here until the server is stopped or fails to listen.
  const bool served = listen_after_bind();
  {
    // Both mutexes are held because the room reads the flag under one and the workers under the
    // other. Without the queue's, a worker could test the flag, miss the notice below and sleep
    // on, and the join would not return.
    std::scoped_lock lock(room_mutex_, queue_mutex_);
    stopping_ = true;
  }
  wake_room();
  queue_ready_.notify_all();
  // The queue and the arriving list are emptied after the joins, when the room and the workers can
  // no longer touch them.
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  for (Connection& left : queue_) shut(left.socket);
  for (Connection& left : arriving_) shut(left.socket);
  queue_.clear();
  arriving_.clear();
  return served;
}

bool DeskServer::process_and_close_socket(socket_t sock) {
  Connection connection{sock, address_of(sock), {}, 0, 0, 0};
  connection.since_ms = now_ms();
  // Bytes that arrive later do not push this deadline back; it is set anew when the connection
  // returns after a request.
  connection.deadline_ms = connection.since_ms + kHeaderSeconds * 1000;
  admit(std::move(connection));
  return true;
}

void DeskServer::admit(Connection connection) {
  {
    std::lock_guard lock(room_mutex_);
    if (!stopping_) {
      arriving_.push_back(std::move(connection));
      // Moving leaves the socket's number behind in `connection`, so it is cleared by hand. A
      // number still there after the lock means the server is stopping and the socket must be
      // closed here.
      connection.socket = INVALID_SOCKET;
    }
  }
  if (connection.socket != INVALID_SOCKET) {
    shut(connection.socket);
    return;
  }
  // Without this the room would not look at the new connection until its current poll ran out, up
  // to a second later.
  wake_room();
}

void DeskServer::wake_room() {
  const char byte = 1;
  (void)send_some(wake_write_, &byte, 1);
}

void DeskServer::room_loop() {
  std::vector<Connection> waiting;
  std::vector<PollSocket> polled;
  for (;;) {
    {
      std::lock_guard lock(room_mutex_);
      if (stopping_) break;
      for (Connection& arrived : arriving_) waiting.push_back(std::move(arrived));
      arriving_.clear();
    }
    // A connection that brought a whole request back with it goes on at once.
    for (std::size_t i = waiting.size(); i-- > 0;) {
      // Walks backwards, so that an erase shifts just the entries already looked at.
      if (waiting[i].read.find("\r\n\r\n") != std::string::npos) {
        hand_on(std::move(waiting[i]));
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    // Past the room's bounds, the longest waiting go: per address, then in all.
    std::ranges::sort(waiting, {}, &Connection::since_ms);
    std::map<std::string, std::size_t> from;
    for (const Connection& c : waiting) ++from[c.address];
    // The list runs from oldest to newest, so the oldest go first. With 34 from one address and a
    // bound of 32, the counts 34 and 33 close two connections, and 32 lets the rest stay.
    for (std::size_t i = 0; i < waiting.size();) {
      std::size_t& count = from[waiting[i].address];
      if (count > kRoomPerAddress || waiting.size() > kRoomConnections) {
        --count;
        shut(waiting[i].socket);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      ++i;
    }
    long long now = now_ms();
    // The poll lasts a second at most, and less if a deadline falls sooner: one 400 ms away gives
    // a timeout of 400. One already past gives 0, since a negative timeout would wait without end.
    long long next = now + 1000;
    // Slot 0 is the wake socket, so waiting[i] has slot i + 1. Nothing may be added to `waiting`
    // or reordered until the results are read below.
    polled.assign(1, PollSocket{});
    polled[0].fd = wake_read_;
    polled[0].events = POLLIN;
    for (const Connection& c : waiting) {
      PollSocket one{};
      one.fd = c.socket;
      one.events = POLLIN;
      polled.push_back(one);
      next = std::min(next, c.deadline_ms);
    }
    (void)poll_sockets(polled.data(), polled.size(), static_cast<int>(std::max(0LL, next - now)));
    char drain[256];
    // Several wakes may have piled up; they are taken together, and the nonblocking socket ends
    // the loop when it is empty.
    while (receive(wake_read_, drain, sizeof drain) > 0) {
    }
    // Read again, as the poll may have used up the time some connections had left.
    now = now_ms();
    // Going backwards keeps waiting[i] and polled[i + 1] in step while entries are erased.
    for (std::size_t i = waiting.size(); i-- > 0;) {
      Connection& c = waiting[i];
      const short events = polled[i + 1].revents;
      bool done = false;
      if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char block[4096];
        // Lets the buffer grow to one byte past the bound, enough to see that it was passed: with
        // 16000 bytes held it is 385, with 16384 it is 1. It does not reach 0, as a read of no
        // bytes would look like a closed peer.
        const std::size_t room = kHeaderBytes + 1 - std::min(c.read.size(), kHeaderBytes);
        const long long n = receive(c.socket, block, std::min(sizeof block, room));
        if (n <= 0) {
          shut(c.socket);
          done = true;
        } else {
          c.read.append(block, static_cast<std::size_t>(n));
          // Searches the whole buffer and not just the new block, since the blank line may arrive
          // split between two reads.
          if (c.read.find("\r\n\r\n") != std::string::npos) {
            hand_on(std::move(c));
            done = true;
          } else if (c.read.size() > kHeaderBytes) {
            answer_and_close(c.socket, "431 Request Header Fields Too Large");
            done = true;
          }
        }
      } else if (now >= c.deadline_ms) {
        shut(c.socket);
        done = true;
      }
      if (done) waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (Connection& c : waiting) shut(c.socket);
}

void DeskServer::hand_on(Connection connection) {
  {
    std::lock_guard lock(queue_mutex_);
    // A full queue is not waited for, as that would stop the room's thread and with it the other
    // connections. The socket then stays in `connection` and is answered below, outside the lock.
    if (!stopping_ && queue_.size() < kQueueLength) {
      queue_.push_back(std::move(connection));
      connection.socket = INVALID_SOCKET;
    }
  }
  if (connection.socket != INVALID_SOCKET) {
    answer_and_close(connection.socket, "503 Service Unavailable");
    return;
  }
  queue_ready_.notify_one();
}

void DeskServer::worker_loop() {
  for (;;) {
    Connection connection;
    {
      std::unique_lock lock(queue_mutex_);
      queue_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Comes before the queue is looked at, so requests still queued at a stop are left for
      // `serve` to close.
      if (stopping_) return;
      connection = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the queue's lock released, so that the other workers can take requests meanwhile.
    serve_one(std::move(connection));
  }
}

void DeskServer::serve_one(Connection connection) {
  // Needs the blank line to be in `read`, which the room makes sure of before it calls hand_on.
  // Headers whose blank line starts at byte 300 give 304.
  const std::size_t headers = connection.read.find("\r\n\r\n") + 4;
  // A chunked body's framing and trailers on top of the limit, and no more.
  DeskStream stream(connection, headers + body_limit_ + 64 * 1024);
  // `requests` counts those already served, so at 99 this is the hundredth and the last.
  const bool last = connection.requests + 1 >= kKeepAliveRequests;
  bool closed = false;
  const bool read = process_request(stream, last, closed, nullptr);
  if (!read || closed || last || stream.cut_off()) {
    shut(connection.socket);
    return;
  }
  // Drops the request just served and keeps what was read past it. Were the old bytes left in
  // place, the room would hand the same request on again.
  connection.read = stream.rest();
  ++connection.requests;
  // Counts as newly arrived, so a connection in use is not among the first closed when the room is
  // full.
  connection.since_ms = now_ms();
  connection.deadline_ms = connection.since_ms + kKeepAliveSeconds * 1000;
  admit(std::move(connection));
}

}  // namespace halvercott::tools

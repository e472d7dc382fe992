// The event bus: how the node's subsystems announce business events.
//
// An `EventBus` is a cheap, copyable handle. All copies share one bounded channel of 1024
// events and one `AuditSpine`; each handle holds a sending end, a receiving end and a spine
// reference, and releasing a handle gives all three back. Publishing chains the event's JSON
// text into the spine first and then offers the event to the channel without waiting, so the
// spine grows even when the queue is full.
//
// Example:
//   EventBus bus = EventBus::create();
//   EventBus ledger_bus = bus;  // the same channel and spine
//   (void)ledger_bus.publish(FinancialsUpdated{150000, 0, 2500});
//   bus.leaf_count();           // 1
//
// Thread safety: handles may be copied to and used from any thread. `publish` holds the
// spine's lock only while appending the leaf and enqueues after releasing it, so with
// concurrent publishers the queue order may differ from the leaf order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/clock.hpp"
#include "halvercott/common.hpp"
#include "halvercott/spine/audit_spine.hpp"
#include "halvercott/spine/business_event.hpp"

namespace halvercott {

// How many events the bus holds before it refuses more.
inline constexpr std::size_t kEventBusCapacity = 1024;

// The errors of `publish` when the event was chained but not queued.
inline constexpr std::string_view kFullChannel = "sending on a full channel";
inline constexpr std::string_view kDisconnectedChannel = "sending on a disconnected channel";

class EventBus {
 public:
  // Creates the channel, with room for kEventBusCapacity events reserved, and an empty spine
  // whose leaves are stamped by `clock`. Returns the first handle.
  static EventBus create(WallClock clock = system_wall_clock());

  // What keeps leaves somewhere durable before they count: handed each publication's leaf
  // before it is chained (see publish_committed).
  using LeafKeeper = std::function<Status(std::span<const AuditLeaf> leaves)>;

  // The same, for books kept on disk: every `publish` on this bus (through any handle) hands
  // its leaf to `keeper` first, and fails with the keeper's error, chaining and queueing
  // nothing, when it cannot keep it. `publish_committed` hands its leaves to its own `commit`.
  static EventBus create(WallClock clock, LeafKeeper keeper);

  // Serialises `event`, chains its JSON text into the spine and offers the event to the queue.
  // Fails, with the event released:
  //  - with kInvalidText and the serialiser's message (see to_json) when the text cannot be
  //    built; then neither the spine nor the queue changes;
  //  - with kQueueFull, "sending on a full channel", when 1024 events are queued, or with
  //    kDisconnected, "sending on a disconnected channel", when no receiving end is left; in
  //    both cases the leaf stays. These two errors do not copy their text: they allocate nothing.
  // Never waits for room on the queue.
  // A publication with room on the queue allocates nothing of its own once the publishing thread
  // has published an event of the same size (the JSON text goes to a buffer the thread keeps);
  // what is stored is the leaf record and the event itself.
  // When the event was chained and `chained_as` is not null, its leaf's stamp is stored there,
  // whether or not the queue took the event.
  [[nodiscard]] Status publish(BusinessEvent event, LeafStamp* chained_as = nullptr) noexcept;

  // Publishes events as one unit, for changes kept on disk before they count: `next(head)`
  // gives each next event, built knowing the hash its leaf will follow, or nothing when there is
  // no more; every event's leaf goes to `commit` before any is chained (see
  // AuditSpine::append_leaves_committed). When `commit` succeeds the leaves are chained and the
  // events offered to the queue (a full queue refuses them silently, the leaves staying);
  // otherwise nothing changes and its error is returned. An event whose text cannot be built
  // fails the unit with kInvalidText before `commit`. Neither callback may call into the bus.
  // When `record` is given, each event's leaf is followed by a second one: the text
  // `record(index, json)` writes into `json`, `index` being the event's leaf. Such a record (a
  // store's account of what the event changed) is chained but not queued; when `record` fails,
  // the unit fails with its error before `commit`.
  [[nodiscard]] Status publish_committed(
      const std::function<std::optional<BusinessEvent>(std::string_view head)>& next,
      const std::function<Status(std::span<const AuditLeaf> leaves)>& commit,
      const std::function<Status(std::uint64_t index, std::string& json)>& record = {});

  // The same for one event.
  [[nodiscard]] Status publish_committed(
      BusinessEvent event, const std::function<Status(std::span<const AuditLeaf> leaves)>& commit);

  // Chains `record`, a text that is no event (a store's record of a change to its books), as
  // the next leaf once `commit` has kept that leaf; offers nothing to the queue. Fails with
  // `commit`'s error, chaining nothing. `commit` may not call into the bus.
  [[nodiscard]] Status chain_record(std::string_view record,
                                    const std::function<Status(const AuditLeaf& leaf)>& commit);

  // The same for several records, chained as one unit in their order.
  [[nodiscard]] Status chain_records(
      std::span<const std::string> records,
      const std::function<Status(std::span<const AuditLeaf> leaves)>& commit);

  // Appends a leaf read back from storage to the spine (see AuditSpine::restore_leaf).
  [[nodiscard]] Status restore_leaf(const AuditLeaf& leaf);

  // Keeps the spine's leaf texts where its books keep them (see AuditSpine::keep_texts_elsewhere).
  [[nodiscard]] Status keep_leaf_texts_elsewhere(LeafTexts texts);

  // The spine's head hash: "EMPTY" or the last leaf's 64-digit hash.
  [[nodiscard]] std::string head_hash() const;
  [[nodiscard]] std::uint64_t leaf_count() const;

  // The shared spine, for reading leaves and verifying them.
  [[nodiscard]] const AuditSpine& spine() const;

  // Takes the oldest queued event, if any. Nothing in the node's own run receives.
  [[nodiscard]] std::optional<BusinessEvent> try_receive();

  // How many events are queued now.
  [[nodiscard]] std::size_t queued() const;

  // A new handle on the same channel and spine, with ends of its own.
  EventBus(const EventBus& other);
  EventBus& operator=(const EventBus& other);
  EventBus(EventBus&& other) noexcept;
  EventBus& operator=(EventBus&& other) noexcept;
  ~EventBus();

 private:
  struct Ends;  // this handle's sending and receiving ends and its spine reference

  explicit EventBus(std::unique_ptr<Ends> ends) noexcept;

  // REQUIRES: this handle has not been moved from.
  std::unique_ptr<Ends> ends_;
};

}  // namespace halvercott

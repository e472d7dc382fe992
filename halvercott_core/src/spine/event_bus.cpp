#include "halvercott/spine/event_bus.hpp"

#include "platform/fatal.hpp"
#include "spine/bounded_channel.hpp"
#include "spine/event_text.hpp"

namespace halvercott {

struct EventBus::Ends {
  ChannelSender<BusinessEvent> sender;
  ChannelReceiver<BusinessEvent> receiver;
  std::shared_ptr<AuditSpine> spine;
  std::shared_ptr<const LeafKeeper> keeper;  // or null
};

EventBus::EventBus(std::unique_ptr<Ends> ends) noexcept : ends_(std::move(ends)) {}

EventBus::EventBus(const EventBus& other) : ends_(std::make_unique<Ends>(*other.ends_)) {}

EventBus& EventBus::operator=(const EventBus& other) {
  if (this != &other) ends_ = std::make_unique<Ends>(*other.ends_);
  return *this;
}

EventBus::EventBus(EventBus&& other) noexcept = default;
EventBus& EventBus::operator=(EventBus&& other) noexcept = default;
EventBus::~EventBus() = default;

EventBus EventBus::create(WallClock clock) {
  auto [sender, receiver] = make_bounded_channel<BusinessEvent>(kEventBusCapacity);
  return EventBus(
      std::make_unique<Ends>(Ends{std::move(sender), std::move(receiver),
                                  std::make_shared<AuditSpine>(std::move(clock)), nullptr}));
}

EventBus EventBus::create(WallClock clock, LeafKeeper keeper) {
  EventBus bus = create(std::move(clock));
  bus.ends_->keeper = std::make_shared<const LeafKeeper>(std::move(keeper));
  return bus;
}

Status EventBus::publish(BusinessEvent event, LeafStamp* chained_as) noexcept try {
  if (ends_->keeper) {
    return publish_committed(std::move(event), [&](std::span<const AuditLeaf> leaves) -> Status {
      if (chained_as != nullptr) {
        *chained_as = LeafStamp{leaves.front().index, leaves.front().timestamp_ms};
      }
      return (*ends_->keeper)(leaves);
    });
  }
  thread_local std::string json;  // reused by every publication of this thread
  json.clear();
  if (Status written = append_json(event, json); !written) {
    return std::unexpected(std::move(written.error()));
  }
  const LeafStamp stamp = ends_->spine->append_leaf(json);
  if (chained_as != nullptr) *chained_as = stamp;
  const std::optional<SendError> refused = ends_->sender.try_send(std::move(event));
  if (!refused) return {};
  return std::unexpected(*refused == SendError::kFull
                             ? Error::fixed(ErrorKind::kQueueFull, kFullChannel)
                             : Error::fixed(ErrorKind::kDisconnected, kDisconnectedChannel));
} catch (...) {
  internal::stop_on_exception();
}

Status EventBus::publish_committed(
    const std::function<std::optional<BusinessEvent>(std::string_view head)>& next,
    const std::function<Status(std::span<const AuditLeaf> leaves)>& commit,
    const std::function<Status(std::uint64_t index, std::string& json)>& record) {
  std::vector<BusinessEvent> events;
  std::optional<Error> unwritable;
  bool record_due = false;  // the last leaf written was an event that has a record to follow
  const auto write = [&](std::string_view head, std::uint64_t index, std::string& json) {
    if (record_due) {
      record_due = false;
      if (Status written = record(index - 1, json); !written) {
        unwritable = std::move(written.error());
        return false;
      }
      return true;
    }
    std::optional<BusinessEvent> event = next(head);
    if (!event) return false;
    if (Status written = append_json(*event, json); !written) {
      unwritable = std::move(written.error());
      return false;
    }
    events.push_back(std::move(*event));
    record_due = static_cast<bool>(record);
    return true;
  };
  const auto commit_written = [&](std::span<const AuditLeaf> leaves) -> Status {
    if (unwritable) return std::unexpected(*unwritable);
    return commit(leaves);
  };
  if (Status chained = ends_->spine->append_leaves_committed(write, commit_written); !chained) {
    return chained;
  }
  if (unwritable) return std::unexpected(*unwritable);  // the first event's text
  for (BusinessEvent& event : events) (void)ends_->sender.try_send(std::move(event));
  return {};
}

Status EventBus::publish_committed(
    BusinessEvent event, const std::function<Status(std::span<const AuditLeaf> leaves)>& commit) {
  std::optional<BusinessEvent> pending(std::move(event));
  return publish_committed(
      [&pending](std::string_view) {
        std::optional<BusinessEvent> next = std::move(pending);
        pending.reset();
        return next;
      },
      commit);
}

Status EventBus::chain_record(std::string_view record,
                              const std::function<Status(const AuditLeaf& leaf)>& commit) {
  const std::string text(record);
  return chain_records(std::span<const std::string>(&text, 1),
                       [&](std::span<const AuditLeaf> leaves) { return commit(leaves.front()); });
}

Status EventBus::chain_records(
    std::span<const std::string> records,
    const std::function<Status(std::span<const AuditLeaf> leaves)>& commit) {
  std::size_t next = 0;
  return ends_->spine->append_leaves_committed(
      [&](std::string_view, std::uint64_t, std::string& json) {
        if (next == records.size()) return false;
        json.assign(records[next++]);
        return true;
      },
      commit);
}

Status EventBus::restore_leaf(const AuditLeaf& leaf) { return ends_->spine->restore_leaf(leaf); }

Status EventBus::keep_leaf_texts_elsewhere(LeafTexts texts) {
  return ends_->spine->keep_texts_elsewhere(std::move(texts));
}

std::string EventBus::head_hash() const { return ends_->spine->head_hash(); }

std::uint64_t EventBus::leaf_count() const { return ends_->spine->leaf_count(); }

const AuditSpine& EventBus::spine() const { return *ends_->spine; }

std::optional<BusinessEvent> EventBus::try_receive() { return ends_->receiver.try_receive(); }

std::size_t EventBus::queued() const { return ends_->receiver.size(); }

}  // namespace halvercott

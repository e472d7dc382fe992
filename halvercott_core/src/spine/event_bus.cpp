#include "halvercott/spine/event_bus.hpp"

#include <ostream>

#include "spine/event_text.hpp"

namespace halvercott {

EventBus::EventBus(ChannelSender<BusinessEvent> sender, ChannelReceiver<BusinessEvent> receiver,
                   std::shared_ptr<AuditSpine> spine)
    : sender_(std::move(sender)), receiver_(std::move(receiver)), spine_(std::move(spine)) {}

EventBus EventBus::create(WallClock clock) {
  auto [sender, receiver] = make_bounded_channel<BusinessEvent>(kEventBusCapacity);
  return EventBus(std::move(sender), std::move(receiver),
                  std::make_shared<AuditSpine>(std::move(clock)));
}

std::ostream& operator<<(std::ostream& out, const PublishError& error) {
  return out << error.message();
}

PublishStatus EventBus::publish(BusinessEvent event) noexcept try {
  thread_local std::string json;  // reused by every publication of this thread
  json.clear();
  if (Status written = append_json(event, json); !written) {
    return std::unexpected(PublishError::owned(std::move(written.error())));
  }
  spine_->append_leaf(json);
  const std::optional<SendError> refused = sender_.try_send(std::move(event));
  if (!refused) return {};
  return std::unexpected(
      PublishError::fixed(*refused == SendError::kFull ? kFullChannel : kDisconnectedChannel));
} catch (...) {
  internal::stop_on_exception();
}

}  // namespace halvercott

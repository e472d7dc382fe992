#include "halvercott/spine/event_bus.hpp"

namespace halvercott {

EventBus::EventBus(ChannelSender<BusinessEvent> sender, ChannelReceiver<BusinessEvent> receiver,
                   std::shared_ptr<AuditSpine> spine)
    : sender_(std::move(sender)), receiver_(std::move(receiver)), spine_(std::move(spine)) {}

EventBus EventBus::create(WallClock clock) {
  auto [sender, receiver] = make_bounded_channel<BusinessEvent>(kEventBusCapacity);
  return EventBus(std::move(sender), std::move(receiver),
                  std::make_shared<AuditSpine>(std::move(clock)));
}

Status EventBus::publish(BusinessEvent event) noexcept try {
  Result<std::string> json = to_json(event);
  if (!json) return Error(std::move(json.error()));
  spine_->append_leaf(*json);
  const std::optional<SendError> refused = sender_.try_send(std::move(event));
  if (!refused) return {};
  return Error(std::string(*refused == SendError::kFull ? kFullChannel : kDisconnectedChannel));
} catch (...) {
  internal::stop_on_exception();
}

}  // namespace halvercott

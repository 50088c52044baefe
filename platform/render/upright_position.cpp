#include "platform/render/upright_position.h"

#include "platform/data/component_types.h"
#include "platform/input/screen.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

void UprightPosition::registerType() {
  ComponentTypes::add<UprightPosition>("UprightPosition")
      .field("aspectBelow", &UprightPosition::aspectBelow)
      .field("position", &UprightPosition::position);
}

void UprightPosition::onStarted() {
  wide_ = object().transform().localPosition();
  place();
}

void UprightPosition::onFrame() {
  place();
}

void UprightPosition::place() {
  const Screen& screen = world().state<Screen>();
  const bool upright = screen.height > 0 && static_cast<float>(screen.width) <=
                                                aspectBelow * static_cast<float>(screen.height);
  object().transform().setLocalPosition(upright ? position : wide_);
}

} // namespace kalimba

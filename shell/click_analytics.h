#pragma once

#include <cstdint>
#include <string>

#include "platform/scene/component.h"

namespace kalimba {

// Which value field a ClickAnalytics sends.
enum class PropertyType : std::int32_t {
  STRING = 0,
  INT = 1,
  FLOAT = 2,
};

// Sends one analytics event each time its object is clicked: `EventName`, with no parameter
// when `EventProperty` is empty, else with the parameter `EventProperty` set to the value field
// `UseValue` picks (a FLOAT as the double nearest the float). Nothing without an event name.
class ClickAnalytics : public Component {
public:
  static void registerType();

  std::string EventName;
  std::string EventProperty;
  PropertyType UseValue = PropertyType::STRING;
  std::string PropertyValueString;
  std::int32_t PropertyValueInt = 0;
  float PropertyValueFloat = 0;

  void onClick() override;
};

} // namespace kalimba

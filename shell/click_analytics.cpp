/*
 * Turns a click on the object into at most one analytics event, choosing the logged value by the
 * fields set on the component.
 */
#include "shell/click_analytics.h"

#include "platform/analytics/analytics.h"
#include "platform/core/log.h"
#include "platform/data/component_types.h"
#include "platform/scene/world.h"

namespace kalimba {

void ClickAnalytics::registerType() {
  ComponentTypes::add<ClickAnalytics>("ClickAnalytics")
      .field("EventName", &ClickAnalytics::EventName)
      .field("EventProperty", &ClickAnalytics::EventProperty)
      .field("UseValue", &ClickAnalytics::UseValue)
      .field("PropertyValueString", &ClickAnalytics::PropertyValueString)
      .field("PropertyValueInt", &ClickAnalytics::PropertyValueInt)
      .field("PropertyValueFloat", &ClickAnalytics::PropertyValueFloat);
}

void ClickAnalytics::onClick() {
  if (EventName.empty())
    return;
  AnalyticsService& analytics = Analytics::Of(world());
  // An empty property name wins over UseValue: the value fields are not read, and this is the path
  // that also writes to the log.
  if (EventProperty.empty()) {
    analytics.logEvent(EventName);
    Log::info("Send Analytics:" + EventName);
    return;
  }
  switch (UseValue) {
  case PropertyType::STRING:
    analytics.logEvent(EventName, EventProperty, PropertyValueString);
    break;
  case PropertyType::INT:
    analytics.logEvent(EventName, EventProperty, PropertyValueInt);
    break;
  default: // FLOAT, and any value a scene stored beyond the known ones
    // The widening keeps the float's own rounding: a stored 0.1 goes out as about 0.1000000015.
    analytics.logEvent(EventName, EventProperty, static_cast<double>(PropertyValueFloat));
    break;
  }
}

} // namespace kalimba

/*
 * Enters this screen in the type table with the panel field its base declares.
 */
#include "shell/some_thing_wrong.h"

#include "platform/data/component_types.h"

namespace kalimba {

void SomeThingWrong::registerType() {
  auto builder = ComponentTypes::add<SomeThingWrong>("SomeThingWrong");
  declareFields(builder);
}

} // namespace kalimba

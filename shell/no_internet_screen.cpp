/*
 * Enters this screen in the type table with the panel field its base declares.
 */
#include "shell/no_internet_screen.h"

#include "platform/data/component_types.h"

namespace kalimba {

void NoInternetScreen::registerType() {
  auto builder = ComponentTypes::add<NoInternetScreen>("NoInternetScreen");
  declareFields(builder);
}

} // namespace kalimba

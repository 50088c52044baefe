#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/app/app_screens.h"
#include "hosts/app/app_types.h"
#include "hosts/session/session.h"
#include "platform/scene/world.h"

namespace kalimba::testing {

// The app's screens on a headless session, started as the app starts them: the screen tests'
// common ground. `shown` lists the screens in the order they were shown.
class AppScreensFixture : public ::testing::Test {
protected:
  AppScreensFixture() : screens(app::AppScreens::Of(session.world())) {
    app::registerAppTypes();
    screens.attach(session.world(), session.assets(), session.settings());
    screens.onShown = [this](const std::string& name) { shown.push_back(name); };
    screens.start("scenes/app.json", {"scenes/messages.json"});
    screens.update();
  }
  World& world() { return session.world(); }
  // Between frames, as the host does it, then a few frames for the screen's flow to start.
  void settle() {
    screens.update();
    world().step(3);
  }

  host::HeadlessSession session;
  app::AppScreens& screens;
  std::vector<std::string> shown;
};

} // namespace kalimba::testing

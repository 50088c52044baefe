// A screen of the app run headless: a session on fixed frames with scripted input and the offline
// sound device that keeps what it mixes, the data folder in a temporary folder, and a screen's
// scene loaded under its UI root, clicked at its buttons' middles.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "hosts/app/app_types.h"
#include "hosts/session/session.h"
#include "platform/audio/offline_device.h"
#include "platform/core/clock.h"
#include "platform/data/app_folders.h"
#include "platform/data/scene_file.h"
#include "platform/input/scripted_input.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "tests/support/temp_folder.h"

namespace kalimba::testing {

class HeadlessScreenTest : public ::testing::Test {
protected:
  explicit HeadlessScreenTest(std::string root) : root_(std::move(root)) {}

  void SetUp() override {
    previous_ = AppFolders::current();
    AppFolderFlags flags;
    flags.data = data().string();
    AppFolders::setCurrent(AppFolders::resolve(AppFolders::runningExecutable(), flags));
    app::registerAppTypes();
    host::SessionDrivers drivers;
    drivers.clock = std::make_unique<FixedStepClock>(1.0 / 64);
    auto input = std::make_unique<ScriptedInput>();
    input_ = input.get();
    drivers.input = std::move(input);
    auto device = std::make_unique<OfflineDevice>(true);
    device_ = device.get();
    drivers.audio = std::move(device);
    drivers.workerThreads = 0;
    session_ = std::make_unique<host::Session>(std::move(drivers));
    UiEvents::install(world());
  }
  void TearDown() override {
    session_.reset();
    AppFolders::setCurrent(previous_);
  }

  World& world() { return session_->world(); }
  std::filesystem::path data() const { return folder_ / "data"; }

  // Loads the screen's scene and runs its first frame; `Screen` is the component on its root.
  template <typename Screen> Screen& load(const std::string& scene) {
    SceneFile::load(world(), session_->assets(), scene);
    world().step();
    return *world().find(root_)->getComponent<Screen>();
  }
  void click(const std::string& path) {
    SceneObject* button = world().find(root_ + "/" + path);
    ASSERT_TRUE(button && button->activeInHierarchy()) << path;
    const Rect r = button->getComponent<UiSprite>()->screenRect();
    input_->click(world().time().frameCount + 1, {r.x + r.width / 2, r.y + r.height / 2});
    world().step(2);
  }
  std::string text(const std::string& path) {
    return world().find(root_ + "/" + path)->getComponent<UiLabel>()->text;
  }
  bool shown(const std::string& path) {
    return world().find(root_ + "/" + path)->activeInHierarchy();
  }

  TempFolder folder_;
  AppFolders previous_;
  ScriptedInput* input_ = nullptr;
  OfflineDevice* device_ = nullptr;
  std::unique_ptr<host::Session> session_;

private:
  std::string root_;
};

} // namespace kalimba::testing

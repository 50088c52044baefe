#include "hosts/app/account_actions.h"

#include <optional>

#include "accounts/cloud_backend.h"
#include "accounts/user_registration_screen.h"
#include "hosts/app/account_button.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/state_machine/state_machine.h"
#include "platform/ui/ui_panel.h"

namespace kalimba::app {

void RefreshAccount::registerType() {
  StateActions::add<RefreshAccount>("RefreshAccount").field("target", &RefreshAccount::target);
}

void RefreshAccount::onReset() {
  target.clear();
}

void RefreshAccount::onEnter() {
  if (SceneObject* o = value(target))
    if (auto* button = o->getComponent<AccountButton>())
      button->refresh();
  // Reached even when the target or its button is missing, so the flow does not stall here.
  finish();
}

void OpenAccountScreen::registerType() {
  StateActions::add<OpenAccountScreen>("OpenAccountScreen")
      .field("screen", &OpenAccountScreen::screen);
}

void OpenAccountScreen::onReset() {
  screen = "Account/UserRegistrationScreen";
}

void OpenAccountScreen::onEnter() {
  // Progress from an earlier entry must go, or found_ would skip the lookup and the opening.
  opened_ = nullptr;
  found_ = false;
  // Until alpha has once reached 1, a 0 means not yet open rather than closed.
  shown_ = false;
}

void OpenAccountScreen::onFrame() {
  StateMachine* m = machine();
  if (!m)
    return finish();
  World& world = m->world();
  if (!found_) {
    // The scene loads between frames after the state is entered.
    SceneObject* object = world.find(screen);
    auto* found = object ? object->getComponent<UserRegistrationScreen>() : nullptr;
    if (!found)
      return;
    found_ = true;
    // An address not confirmed yet opens the screen on its page for the code.
    const std::optional<auth::User> user = CloudBackend::Instance(world).User();
    if (user && user->emailVerified)
      return finish();
    opened_ = found;
    found->Open();
    return;
  }
  const UserRegistrationScreen* opened = opened_.get();
  const UiPanel* panel = opened ? opened->mainPanel.get() : nullptr;
  if (!panel)
    return finish();
  // Opening and closing each set the panel's alpha without a fade, in a frame of their own.
  if (!shown_)
    shown_ = panel->alpha >= 1.0f;
  else if (panel->alpha <= 0.0f)
    finish();
}

} // namespace kalimba::app

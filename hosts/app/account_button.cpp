/*
 * Shows on three labels who is signed in, and turns a click into either a sign-out or an event for
 * the app's flow. refresh() asks the backend and keeps the answer in flags that onFrame() and
 * openVerify() work from, while onClick() asks the auth service itself. A sign-out is an operation
 * that onClick() starts and onFrame() polls until it is done.
 */
#include "hosts/app/account_button.h"

#include "accounts/cloud_backend.h"
#include "hosts/app/app_screens.h"
#include "hosts/app/song_sync_status.h"
#include "platform/auth/auth_service.h"
#include "platform/core/log.h"
#include "platform/data/component_types.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_label.h"

namespace kalimba::app {

namespace {

// The world's backend, if the host made one: the button only shows what it knows.
const CloudBackend* backendOfButton(const World& world) {
  const SceneObject* object = CloudBackend::instanceGo(world);
  return object ? object->getComponent<CloudBackend>() : nullptr;
}

// At most `limit` characters of UTF-8 text, the last three of a longer one "...", so a long name
// stays beside the button.
std::string shortenedForButton(const std::string& text, std::size_t limit) {
  std::size_t characters = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) are not counted, so the cut falls on the start of a character.
    if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80)
      continue;
    // With a limit of 13 the start of the 11th character is kept as the cut; a 14th character then
    // gives the first 10 plus "...", while a name of exactly 13 comes back whole. `limit` must be
    // at least 3, as the subtraction is unsigned.
    if (characters == limit - 3)
      cut = i;
    if (++characters > limit)
      return text.substr(0, cut) + "...";
  }
  return text;
}

} // namespace

void AccountButton::registerType() {
  ComponentTypes::add<AccountButton>("AccountButton")
      .field("nameLabel", &AccountButton::nameLabel)
      .field("textLabel", &AccountButton::textLabel)
      .field("statusLabel", &AccountButton::statusLabel)
      .field("eventName", &AccountButton::eventName)
      .field("nobodyText", &AccountButton::nobodyText)
      .field("openText", &AccountButton::openText)
      .field("signOutText", &AccountButton::signOutText)
      .field("verifyText", &AccountButton::verifyText);
}

void AccountButton::refresh() {
  const CloudBackend* backend = backendOfButton(world());
  startUpPending_ = backend && !backend->startUpEnded();
  const std::optional<auth::User> user = backend ? backend->User() : std::nullopt;
  signedIn_ = user.has_value();
  verified_ = user && user->emailVerified;
  if (UiLabel* label = nameLabel.get())
    label->text =
        !user ? nobodyText
              : shortenedForButton(user->displayName.empty() ? user->email : user->displayName,
                                   kNameCharacters);
  if (UiLabel* label = textLabel.get())
    label->text = user ? signOutText : openText;
}

void AccountButton::onStarted() {
  refresh();
}

void AccountButton::onClick() {
  // A click while a sign-out still runs does nothing.
  if (signOut_)
    return;
  const CloudBackend* backend = backendOfButton(world());
  const std::shared_ptr<auth::AuthService> service = backend ? backend->auth() : nullptr;
  if (service && service->currentUser()) {
    signOut_ = service->signOut();
    return;
  }
  if (!eventName.empty())
    AppScreens::Of(world()).send(eventName);
}

void AccountButton::openVerify() {
  if (signedIn_ && !verified_ && !signOut_ && !eventName.empty())
    AppScreens::Of(world()).send(eventName);
}

void AccountButton::onFrame() {
  // Who is signed in is known from the last refresh: nothing is asked of the backend per frame.
  if (UiLabel* label = statusLabel.get()) {
    // The last branch tests verified_ again because an unconfirmed user whose label already says
    // verifyText falls through to it, and must not get the sync text.
    if (!signedIn_)
      label->text.clear();
    else if (!verified_ && label->text != verifyText)
      label->text = verifyText;
    else if (const std::string& text = world().state<SongSyncStatus>().text;
             verified_ && label->text != text)
      label->text = text;
  }
  if (signOut_ && signOut_->done()) {
    // A failed sign-out is logged but still cleared, so the button takes clicks again.
    if (signOut_->state() != auth::OperationState::Succeeded)
      Log::error("Sign out did not complete");
    signOut_.reset();
    refresh();
  } else if (const CloudBackend* backend = backendOfButton(world());
             startUpPending_ && backend && backend->startUpEnded()) {
    // refresh() sets startUpPending_ anew, now false, so this runs once.
    refresh();
  }
}

} // namespace kalimba::app

#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {
class UiLabel;
namespace auth {
template <class T> class Operation;
struct Unit;
} // namespace auth
} // namespace kalimba

namespace kalimba::app {

// The home screen's account button, beside a UiButton: `nameLabel` says who is signed in (the
// display name, else the e-mail address, or `nobodyText`) and `textLabel` what a click does. With
// nobody signed in a click sends `eventName` to the app's flow (the account screen); with somebody
// signed in it signs them out. A name longer than kNameCharacters is cut short. While the signed-in
// user's address is not confirmed, `statusLabel` says `verifyText` in place of the songs' sync,
// and openVerify() (a VerifyLink on that line) sends `eventName`: the account screen opens on its
// page for the code. Main thread only.
class AccountButton : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  static constexpr std::size_t kNameCharacters = 13;

  Handle<UiLabel> nameLabel;
  Handle<UiLabel> textLabel;
  // The songs' sync while somebody is signed in (SongSyncStatus); may be empty.
  Handle<UiLabel> statusLabel;
  std::string eventName;
  std::string nobodyText = "Not signed in";
  std::string openText = "Account";
  std::string signOutText = "Sign out";
  std::string verifyText = "Confirm e-mail";

  // Shows the backend's signed-in user now.
  void refresh();
  void onClick() override;
  bool signingOut() const { return signOut_ != nullptr; }
  // Opens the account screen when the signed-in user's address is not confirmed yet.
  void openVerify();

protected:
  void onStarted() override;
  // Refreshes once a sign-out completes, and once the backend's start-up ends if it had not yet.
  void onFrame() override;

private:
  std::shared_ptr<auth::Operation<auth::Unit>> signOut_;
  bool startUpPending_ = false;
  bool signedIn_ = false; // as of the last refresh
  bool verified_ = false;
};

} // namespace kalimba::app

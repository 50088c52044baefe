// The home screen's account slot and the account screen over it, headless, on the real embedded
// service: hashing on the calling thread with the cheapest limits, so an operation is complete
// when its call returns and the screens move at known frames.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "accounts/account_screen_button.h"
#include "accounts/cloud_backend.h"
#include "accounts/user_registration_screen.h"
#include "hosts/app/account_button.h"
#include "hosts/app/app_screens.h"
#include "hosts/app/app_types.h"
#include "hosts/app/song_sync_status.h"
#include "hosts/app/verify_link.h"
#include "hosts/session/session.h"
#include "platform/auth/embedded_auth_service.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_panel.h"
#include "tests/support/mail_code.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using app::AppScreens;

std::shared_ptr<auth::AuthService> quickEmbeddedService(const std::filesystem::path& folder) {
  auth::EmbeddedAuthOptions options;
  options.dataFolder = folder;
  options.limits = auth::PasswordLimits::minimum();
  options.hashThreads = 0;
  return auth::makeEmbeddedAuthService(options);
}

class AppAccountTest : public ::testing::Test {
protected:
  AppAccountTest()
      : service(quickEmbeddedService(data.path())), screens(AppScreens::Of(session.world())) {
    app::registerAppTypes();
  }
  // As kalimba-app starts: the service and the backend first, then the flow and home.
  void startApp() {
    world().state<auth::AuthProvider>().service = service;
    CloudBackend::Instance(world());
    screens.attach(world(), session.assets(), session.settings());
    screens.start("scenes/app.json", {"scenes/messages.json"});
    screens.update();
    world().step(2);
  }
  World& world() { return session.world(); }
  // A switch asked for, a few frames, and the switch those frames asked for.
  void settle() {
    screens.update();
    world().step(3);
    screens.update();
  }
  std::string slotName() { return labelText("HomeUI/AccountSlot/Name"); }
  std::string slotButton() { return labelText("HomeUI/AccountSlot/Button/Label"); }
  std::string labelText(const std::string& path) {
    SceneObject* o = world().find(path);
    const UiLabel* label = o ? o->getComponent<UiLabel>() : nullptr;
    return label ? label->text : "(no label " + path + ")";
  }
  // Clicks a button as the UI's event system would, then settles.
  template <class Button> void click(const std::string& path) {
    SceneObject* o = world().find(path);
    ASSERT_NE(o, nullptr) << path;
    auto* button = o->getComponent<Button>();
    ASSERT_NE(button, nullptr) << path;
    button->onClick();
    settle();
  }
  void clickSlot() { click<app::AccountButton>("HomeUI/AccountSlot/Button"); }
  UserRegistrationScreen* accountScreen() {
    SceneObject* o = world().find("Account/UserRegistrationScreen");
    return o ? o->getComponent<UserRegistrationScreen>() : nullptr;
  }
  bool accountScreenShown() {
    const UserRegistrationScreen* s = accountScreen();
    return s && s->mainPanel->alpha == 1.0f;
  }

  testing::TempFolder data{"kalimba-app-account"};
  std::shared_ptr<auth::AuthService> service;
  host::HeadlessSession session;
  AppScreens& screens;
};

TEST_F(AppAccountTest, HomeOpensTheAccountScreenShowsWhoRegisteredAndSignsOut) {
  startApp();
  EXPECT_EQ(slotName(), "Not signed in");
  EXPECT_EQ(slotButton(), "Account");

  // Escape and the screen's own close button both go back to home.
  clickSlot();
  ASSERT_EQ(screens.current(), "account");
  EXPECT_TRUE(accountScreenShown());
  EXPECT_NE(world().find("HomeUI/AccountSlot"), nullptr) << "home stays below";
  screens.send("BACK");
  settle();
  EXPECT_EQ(screens.current(), "home");
  EXPECT_EQ(accountScreen(), nullptr);
  clickSlot();
  ASSERT_TRUE(accountScreenShown());
  click<AccountScreenButton>("Account/UserRegistrationScreen/Panel/Box/Close");
  EXPECT_EQ(screens.current(), "home");
  EXPECT_EQ(slotName(), "Not signed in");

  // A registration closes the screen by itself; home shows the new name when it comes back.
  clickSlot();
  UserRegistrationScreen* screen = accountScreen();
  ASSERT_TRUE(accountScreenShown());
  click<AccountScreenButton>("Account/UserRegistrationScreen/Panel/Box/First/Register");
  ASSERT_EQ(screen->page(), LoginRegistrationPageType::REGISTRATION);
  screen->regPageUserName.input->setValue("Ann Example");
  screen->regPageUserEmail.input->setValue("ann@host.org");
  screen->regPageUserPass.input->setValue("secret22");
  screen->regPageUserPassConfirm.input->setValue("secret22");
  screen->OnRegisterTap();
  ASSERT_TRUE(service->currentUser()) << "registered within the tap";
  // The address is confirmed on the next page with the code of the mail just sent.
  ASSERT_EQ(screen->page(), LoginRegistrationPageType::VERIFY_EMAIL);
  EXPECT_EQ(labelText("Account/UserRegistrationScreen/Panel/Box/Hint"),
            screen->verificationSentTerm);
  const std::string mail = testing::newestMail(data.path() / "outbox");
  EXPECT_NE(mail.find("Subject: Confirm your e-mail address"), std::string::npos) << mail;
  EXPECT_NE(mail.find("enter this code in the app"), std::string::npos) << mail;
  screen->verifyPageCode.input->setValue(std::string(64, '0'));
  click<AccountScreenButton>("Account/UserRegistrationScreen/Panel/Box/Verify/Confirm");
  EXPECT_EQ(labelText("Account/UserRegistrationScreen/Panel/Box/Error"), screen->invalidCodeTerm);
  EXPECT_FALSE(service->currentUser()->emailVerified);
  screen->verifyPageCode.input->setValue(testing::mailCode(mail));
  screen->OnConfirmEmailTap();
  EXPECT_TRUE(service->currentUser()->emailVerified) << "marked on the service";
  // The panel closes in the next frame, and the flow state that watches it finishes in the one
  // after; home comes back between frames, with the name.
  world().step();
  screens.update();
  EXPECT_EQ(screens.current(), "account");
  EXPECT_EQ(screen->mainPanel->alpha, 0.0f);
  world().step();
  screens.update();
  EXPECT_EQ(screens.current(), "home");
  EXPECT_EQ(slotName(), "Ann Example");
  EXPECT_EQ(slotButton(), "Sign out");
  // Under the name, the songs' sync as the host reports it.
  world().state<app::SongSyncStatus>().text = "Songs synced";
  world().step();
  EXPECT_EQ(labelText("HomeUI/AccountSlot/SyncStatus"), "Songs synced");

  // Signed in, the button signs out instead of opening the screen.
  clickSlot();
  EXPECT_EQ(screens.current(), "home");
  EXPECT_FALSE(service->currentUser());
  EXPECT_EQ(slotName(), "Not signed in");
  EXPECT_EQ(slotButton(), "Account");
  world().step();
  EXPECT_EQ(labelText("HomeUI/AccountSlot/SyncStatus"), "") << "nobody's sync";
}

TEST_F(AppAccountTest, AUserKeptFromTheLastRunShowsAtStartAndTheScreenStaysShut) {
  ASSERT_EQ(service->fixDependencies()->state(), auth::OperationState::Succeeded);
  ASSERT_EQ(service->createUser("bartholomew.example@host.org", "secret22")->state(),
            auth::OperationState::Succeeded);
  service.reset();
  service = quickEmbeddedService(data.path()); // the next run, on the same folder
  startApp();
  EXPECT_EQ(slotName(), "bartholome...") << "no display name: the address, cut short";
  EXPECT_EQ(slotButton(), "Sign out");

  // Asked for anyway, the account screen opens only for the address's code, never on its first
  // page.
  screens.send("ACCOUNT");
  settle();
  ASSERT_TRUE(accountScreenShown());
  EXPECT_EQ(accountScreen()->page(), LoginRegistrationPageType::VERIFY_EMAIL);
}

// "Later" on the code's page leaves the address unconfirmed: the line under the name says so, and
// a tap on it brings the page back, until the code is in.
TEST_F(AppAccountTest, AnUnconfirmedAddressIsConfirmedFromHomeAfterLater) {
  ASSERT_EQ(service->fixDependencies()->state(), auth::OperationState::Succeeded);
  startApp();
  const std::string box = "Account/UserRegistrationScreen/Panel/Box/";
  const std::string line = "HomeUI/AccountSlot/SyncStatus";
  clickSlot();
  click<AccountScreenButton>(box + "First/Register");
  UserRegistrationScreen* screen = accountScreen();
  screen->regPageUserName.input->setValue("Ann Example");
  screen->regPageUserEmail.input->setValue("ann@host.org");
  screen->regPageUserPass.input->setValue("secret22");
  screen->regPageUserPassConfirm.input->setValue("secret22");
  screen->OnRegisterTap();
  ASSERT_EQ(screen->page(), LoginRegistrationPageType::VERIFY_EMAIL);
  click<AccountScreenButton>(box + "Verify/Later");
  settle();
  ASSERT_EQ(screens.current(), "home");
  EXPECT_EQ(slotButton(), "Sign out");
  world().state<app::SongSyncStatus>().text = "Songs synced";
  world().step();
  EXPECT_EQ(labelText(line), "Confirm e-mail") << "in place of the songs' sync";

  click<app::VerifyLink>(line);
  ASSERT_EQ(screens.current(), "account");
  screen = accountScreen();
  ASSERT_TRUE(accountScreenShown());
  ASSERT_EQ(screen->page(), LoginRegistrationPageType::VERIFY_EMAIL);
  screen->verifyPageCode.input->setValue(
      testing::mailCode(testing::newestMail(data.path() / "outbox")));
  screen->OnConfirmEmailTap();
  EXPECT_TRUE(service->currentUser()->emailVerified);
  settle();
  settle();
  ASSERT_EQ(screens.current(), "home");
  world().step();
  EXPECT_EQ(labelText(line), "Songs synced");
  click<app::VerifyLink>(line);
  EXPECT_EQ(screens.current(), "home") << "a confirmed address has nothing to open";
}

// A forgotten password is set again inside the app: the sent mail's code goes into the reset
// page with the new password, and the login page then signs in with it.
TEST_F(AppAccountTest, AResetFinishesWithTheMailsCodeOnTheScreen) {
  ASSERT_EQ(service->fixDependencies()->state(), auth::OperationState::Succeeded);
  ASSERT_EQ(service->createUser("ann@host.org", "secret22")->state(),
            auth::OperationState::Succeeded);
  ASSERT_EQ(service->signOut()->state(), auth::OperationState::Succeeded);
  startApp();
  clickSlot();
  UserRegistrationScreen* screen = accountScreen();
  ASSERT_TRUE(accountScreenShown());
  const std::string box = "Account/UserRegistrationScreen/Panel/Box/";
  click<AccountScreenButton>(box + "First/Login");
  click<AccountScreenButton>(box + "Login/Forgot");
  ASSERT_EQ(screen->page(), LoginRegistrationPageType::FORGET_PASSWORD);
  screen->forgetPassPageUserEmail.input->setValue("ann@host.org");
  click<AccountScreenButton>(box + "Forgot/Send");
  ASSERT_EQ(screen->page(), LoginRegistrationPageType::RESET_PASSWORD);
  EXPECT_EQ(labelText(box + "Hint"), screen->emailSendTerm);

  const std::string mail = testing::newestMail(data.path() / "outbox");
  EXPECT_NE(mail.find("Subject: Reset your password"), std::string::npos) << mail;
  EXPECT_NE(mail.find("enter this code in the app"), std::string::npos) << mail;
  const std::string code = testing::mailCode(mail);
  ASSERT_EQ(code.size(), 64u) << mail;

  struct Case {
    std::string code, password, confirm;
    LoginRegistrationPageType page;
    std::string says; // the error line, else the hint line
  } cases[] = {
      {"", "newpass33", "newpass33", LoginRegistrationPageType::RESET_PASSWORD,
       screen->emptyFieldTerm},
      {code, "newpass33", "other", LoginRegistrationPageType::RESET_PASSWORD,
       screen->passwordsNotMatchTerm},
      {std::string(64, '0'), "newpass33", "newpass33", LoginRegistrationPageType::RESET_PASSWORD,
       screen->invalidCodeTerm},
      // Pasted from the mail with the spaces around it.
      {"  " + code + " ", "newpass33", "newpass33", LoginRegistrationPageType::LOGIN,
       screen->passwordSetTerm},
  };
  for (const Case& c : cases) {
    screen->resetPageCode.input->setValue(c.code);
    screen->resetPagePass.input->setValue(c.password);
    screen->resetPagePassConfirm.input->setValue(c.confirm);
    click<AccountScreenButton>(box + "Reset/SetPassword");
    EXPECT_EQ(screen->page(), c.page) << c.says;
    const bool error = c.page == LoginRegistrationPageType::RESET_PASSWORD;
    EXPECT_EQ(labelText(box + (error ? "Error" : "Hint")), c.says);
  }

  EXPECT_EQ(screen->loginPageUserEmail.input->value(), "ann@host.org") << "kept for the login";
  screen->loginPageUserPassword.input->setValue("newpass33");
  click<AccountScreenButton>(box + "Login/Login");
  ASSERT_TRUE(service->currentUser()) << "signed in with the new password";
  EXPECT_EQ(service->currentUser()->email, "ann@host.org");
}

} // namespace
} // namespace kalimba

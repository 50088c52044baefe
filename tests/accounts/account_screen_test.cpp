/*
 * Loads the account screen from its scene file and drives it mostly by calling its tap handlers
 * and setting its fields, then reads back pages, panel alphas, labels, markers and the busy
 * indicator. A shared fixture builds the world, and two thin fixtures choose the service behind
 * it: the embedded one for real answers, the fake one for held, injected and counted calls. The
 * service is installed before the backend is first asked for, and frames must be stepped before
 * fades or held answers show. The last test goes through pointer and key input instead.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accounts/accounts_types.h"
#include "accounts/cloud_backend.h"
#include "accounts/user_registration_screen.h"
#include "platform/data/app_folders.h"
#include "platform/data/assets.h"
#include "platform/data/scene_file.h"
#include "platform/os/reachability.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/ui_event_trigger.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_panel.h"
#include "shell/activity_pixel.h"
#include "shell/no_internet_screen.h"
#include "tests/accounts/embedded_service.h"
#include "tests/accounts/fake_auth_service.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

using Call = testing::FakeAuthService::Call;
using Fake = testing::FakeAuthService;
using Page = LoginRegistrationPageType;

// The shipped account screen over the shipped message screens, on a given service.
class AccountScreenOn : public testing::WorldFixture {
protected:
  // The order matters: the types are registered before the scenes are read, since reading must
  // yield the component looked up below; the service is in the provider before the backend starts;
  // and one frame is stepped so that start-up is over before a test body runs.
  explicit AccountScreenOn(std::shared_ptr<auth::AuthService> service)
      : assets(AppFolders::current().content()) {
    registerAccountsTypes();
    world().state<auth::AuthProvider>().service = std::move(service);
    auto made = std::make_unique<SimulatedReachability>();
    // The raw pointer is taken before the move, which leaves made empty. From then on net does not
    // own the object and serves to change its answer during a test.
    net = made.get();
    Reachability::install(world(), std::move(made));
    SceneFile::read(world(), assets, "scenes/messages.json");
    SceneFile::read(world(), assets, "scenes/account.json");
    SceneObject* object = world().find("Account/UserRegistrationScreen");
    screen = object ? object->getComponent<UserRegistrationScreen>() : nullptr;
    // A fatal gtest assertion cannot be used in a constructor, because it returns from a void
    // function. Throwing ends the fixture here, so no test body runs with a null screen.
    if (!screen)
      throw std::runtime_error("no account screen in the scene");
    CloudBackend::Instance(world());
    step(); // the backend starts up
  }

  // A null tap leaves the screen on the page that Open chose. The 0.4 s wait is longer than the
  // 0.3 s page fade, so a test starts with the alphas at rest.
  void openAt(void (UserRegistrationScreen::*tap)()) {
    screen->Open();
    if (tap)
      (screen->*tap)();
    stepSeconds(0.4);
  }
  static void type(DataField& field, const std::string& text) { field.input->setValue(text); }
  // Raises the deselect event by hand, which runs the field's check without moving the focus.
  static void leave(DataField& field) { field.eventTrigger->deselectList.raise(); }
  static bool good(const DataField& field) { return field.goodMarker->activeSelf(); }
  static bool wrong(const DataField& field) { return field.wrongMarker->activeSelf(); }
  // A hidden label reads as an empty string whatever text it still holds, so comparing with ""
  // asks whether the player sees nothing.
  std::string error() const { return screen->errorLabel->visible ? screen->errorLabel->text : ""; }
  std::string hint() const { return screen->hintLabel->visible ? screen->hintLabel->text : ""; }
  float alpha(const Handle<UiPanel>& panel) const { return panel->alpha; }
  bool busy() { return ActivityPixel::isOpen(world()); }

  void fillRegistration(const std::string& name, const std::string& email,
                        const std::string& password, const std::string& confirmation) {
    type(screen->regPageUserName, name);
    type(screen->regPageUserEmail, email);
    type(screen->regPageUserPass, password);
    type(screen->regPageUserPassConfirm, confirmation);
  }

  Assets assets;
  SimulatedReachability* net = nullptr;
  UserRegistrationScreen* screen = nullptr;
};

// Holds the store in a base class rather than a member. Bases are built in the order listed, so
// the store exists when AccountScreenOn's constructor receives its service; a member would be
// built only afterwards. Destruction runs the other way, so the world goes before the store.
struct StoreHolder {
  testing::EmbeddedService store;
};

// On the real embedded service.
class AccountScreen : protected StoreHolder, public AccountScreenOn {
protected:
  AccountScreen() : AccountScreenOn(store.service) {}
};

// On a service in memory, for held operations, injected outcomes and counted calls.
struct FakeHolder {
  std::shared_ptr<Fake> service = std::make_shared<Fake>();
};
// FakeHolder must stay first for the same reason as StoreHolder. Tests use service to steer the
// very object the backend calls.
class AccountScreenOnFake : protected FakeHolder, public AccountScreenOn {
protected:
  AccountScreenOnFake() : AccountScreenOn(FakeHolder::service) {}
};

// Walks one account through three states: signed in but unconfirmed, which opens the confirmation
// page; confirmed, which keeps the screen shut; and signed out, which opens the first page.
TEST_F(AccountScreen, OpensOnTheFirstPageUnlessSomebodyIsSignedIn) {
  EXPECT_EQ(alpha(screen->mainPanel), 0.0f);
  store.addAccount("ann@host.org", "hunter22");
  store.service->signInWithCredential({"ann@host.org", "hunter22"});
  screen->Open();
  step();
  EXPECT_EQ(alpha(screen->mainPanel), 1.0f) << "an address still to confirm";
  EXPECT_EQ(screen->page(), Page::VERIFY_EMAIL);
  screen->Close();
  step();
  store.verifySignedIn();
  screen->Open();
  step();
  EXPECT_EQ(alpha(screen->mainPanel), 0.0f) << "stays closed";

  store.service->signOut();
  screen->Open();
  step();
  EXPECT_EQ(alpha(screen->mainPanel), 1.0f) << "at once";
  EXPECT_EQ(alpha(screen->firstPanel), 1.0f);
  EXPECT_EQ(screen->page(), Page::FIRST);
  screen->Close();
  step();
  EXPECT_EQ(alpha(screen->mainPanel), 0.0f);
}

TEST_F(AccountScreen, PagesFadeAndCarryTheirFields) {
  openAt(nullptr);
  UserRegistrationScreen& s = *screen;
  struct Case {
    std::function<void()> tap;
    Page page;
    UiPanel* panel;
  };
  // Each row leads to a page other than the one before it, starting from the first page, so every
  // tap starts a fade. Two neighbours with the same page would break that.
  const Case cases[] = {
      {[&] { s.GoToRegistrationTap(); }, Page::REGISTRATION, s.registerPanel.get()},
      {[&] { s.GoToLoginTap(); }, Page::LOGIN, s.loginPanel.get()},
      {[&] { s.OnGoToForgetTap(); }, Page::FORGET_PASSWORD, s.remindPanel.get()},
      {[&] { s.OnBackToFirstPageTap(); }, Page::FIRST, s.firstPanel.get()},
  };
  UiPanel* const all[] = {s.firstPanel.get(), s.registerPanel.get(), s.loginPanel.get(),
                          s.remindPanel.get()};
  for (const Case& c : cases) {
    c.tap();
    EXPECT_EQ(s.page(), c.page);
    // Four frames fall inside the fade, so the alpha must lie strictly between 0 and 1. The
    // further 0.3 s then covers the rest of it.
    step(4);
    EXPECT_GT(c.panel->alpha, 0.0f);
    EXPECT_LT(c.panel->alpha, 1.0f) << "fading over 0.3 s";
    stepSeconds(0.3);
    for (UiPanel* panel : all)
      EXPECT_EQ(panel->alpha, panel == c.panel ? 1.0f : 0.0f);
  }

  // Registration always starts empty.
  screen->GoToRegistrationTap();
  fillRegistration("Ann", "ann@host.org", "pw1234", "pw1234");
  leave(screen->regPageUserName);
  screen->GoToRegistrationTap();
  for (DataField* f : {&screen->regPageUserName, &screen->regPageUserEmail,
                       &screen->regPageUserPass, &screen->regPageUserPassConfirm}) {
    EXPECT_EQ(f->input->value(), "");
    EXPECT_FALSE(good(*f));
  }

  // Login takes the e-mail of the forgotten-password page (empty, never used) and empties the
  // password; that page takes the login's.
  screen->GoToLoginTap();
  EXPECT_EQ(screen->loginPageUserEmail.input->value(), "");
  type(screen->loginPageUserEmail, "ann@host.org");
  type(screen->loginPageUserPassword, "pw");
  screen->OnGoToForgetTap();
  EXPECT_EQ(screen->forgetPassPageUserEmail.input->value(), "ann@host.org");
  // Changing the address here shows that login copies this page's field on entry instead of
  // keeping what was typed there: ann goes over, bob comes back.
  type(screen->forgetPassPageUserEmail, "bob@host.org");
  screen->GoToLoginTap();
  EXPECT_EQ(screen->loginPageUserEmail.input->value(), "bob@host.org");
  EXPECT_EQ(screen->loginPageUserPassword.input->value(), "");
}

// The checks are raised directly, so the rows for login and forgotten-password fields hold
// although the registration page is in front. Expected texts come from the screen's own terms, so
// rewording the scene does not break the table.
TEST_F(AccountScreen, LeavingAFieldChecksIt) {
  openAt(&UserRegistrationScreen::GoToRegistrationTap);
  struct Case {
    DataField UserRegistrationScreen::*field;
    const char* text;
    std::string UserRegistrationScreen::*term; // null: accepted
  };
  using S = UserRegistrationScreen;
  const Case cases[] = {
      {&S::regPageUserName, "", &S::emptyFieldTerm},
      {&S::regPageUserName, "Ann", nullptr},
      {&S::regPageUserEmail, "", &S::emptyEmailTerm},
      {&S::regPageUserEmail, "ANN@HOST", &S::wongEmailFormatTerm},
      {&S::regPageUserEmail, "ann@host.org", nullptr},
      {&S::loginPageUserEmail, "nope", &S::wongEmailFormatTerm},
      {&S::loginPageUserPassword, "", &S::emptyFieldTerm},
      {&S::forgetPassPageUserEmail, "", &S::emptyEmailTerm},
      {&S::forgetPassPageUserEmail, "ann@host.org", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DataField& f = screen->*c.field;
    // Setting a value the field already has raises no change. Typing something else first makes
    // the row's text a real change, even for "" in an untouched field, and so clears what an
    // earlier row left.
    type(f, "something else");
    type(f, c.text);
    leave(f);
    EXPECT_EQ(error(), c.term ? screen->*c.term : "");
    EXPECT_EQ(wrong(f), c.term != nullptr);
    EXPECT_EQ(good(f), c.term == nullptr);
    type(f, std::string(c.text) + "x");
    EXPECT_EQ(error(), "") << "typing clears the feedback";
    EXPECT_FALSE(good(f) || wrong(f)) << "and the field's markers";
  }
}

TEST_F(AccountScreen, MismatchedPasswordsEmptyBothFields) {
  openAt(&UserRegistrationScreen::GoToRegistrationTap);
  DataField& pass = screen->regPageUserPass;
  DataField& confirm = screen->regPageUserPassConfirm;
  // Leaving either field compares the two. With secret1 against secret2 the password is marked
  // wrong and both are emptied; the emptying counts as typing and hides the marker, while the
  // error line is still there at the end.
  for (DataField* left : {&pass, &confirm}) {
    type(pass, "secret1");
    type(confirm, "secret2");
    leave(*left);
    EXPECT_EQ(pass.input->value(), "");
    EXPECT_EQ(confirm.input->value(), "");
    EXPECT_EQ(error(), screen->passwordsNotMatchTerm);
    EXPECT_FALSE(wrong(pass) || good(pass)) << "emptying hid the wrong marker just shown";
  }

  // Only the confirmation: the password field was empty already, so its wrong marker stays.
  type(confirm, "secret2");
  leave(confirm);
  EXPECT_EQ(confirm.input->value(), "");
  EXPECT_EQ(error(), screen->passwordsNotMatchTerm);
  EXPECT_TRUE(wrong(pass));

  // Both empty count as equal.
  type(pass, "x");
  type(pass, "");
  leave(confirm);
  EXPECT_TRUE(good(pass));
  EXPECT_EQ(error(), "");

  // A password without confirmation: empty field on leaving the confirmation, accepted on
  // leaving the password.
  type(pass, "secret1");
  leave(confirm);
  EXPECT_EQ(error(), screen->emptyFieldTerm);
  EXPECT_TRUE(wrong(pass));
  leave(pass);
  EXPECT_TRUE(good(pass));
  EXPECT_FALSE(wrong(pass));
  EXPECT_FALSE(good(confirm) || wrong(confirm)) << "the confirmation's markers never show";
}

TEST_F(AccountScreenOnFake, InvalidInputAtATapDoesNothing) {
  openAt(&UserRegistrationScreen::GoToRegistrationTap);
  struct Case {
    const char *name, *email, *pass, *confirm;
  };
  const Case cases[] = {{"", "ann@host.org", "secret1", "secret1"},
                        {"Ann", "ANN@HOST.ORG", "secret1", "secret1"},
                        {"Ann", "ann@host.org", "", ""},
                        {"Ann", "ann@host.org", "secret1", "secret2"}};
  for (const Case& c : cases) {
    fillRegistration(c.name, c.email, c.pass, c.confirm);
    screen->OnRegisterTap();
    EXPECT_FALSE(busy());
    EXPECT_EQ(error(), "");
  }
  // The login and forgotten-password fields were never filled, so both taps meet empty input.
  // Counts cannot be negative, so a sum of 0 means that none of the three calls was made.
  screen->OnLoginTap();
  screen->OnSendTap();
  step();
  EXPECT_FALSE(busy());
  EXPECT_EQ(service->calls(Call::CreateUser) + service->calls(Call::SignIn) +
                service->calls(Call::Reset),
            0);
}

TEST_F(AccountScreen, RegistrationResultsShowTheirLines) {
  store.addAccount("used@host.org", "secret1");
  struct Case {
    const char* email;
    const char* password;
    std::string UserRegistrationScreen::*term; // null: on to confirm the address
  };
  using S = UserRegistrationScreen;
  // The accepted row comes last: it signs the new user in, and the display name checked after the
  // loop is read from that user.
  const Case cases[] = {
      {"used@host.org", "secret1", &S::userAlreadyRegisteredTerm},
      {"new@host.org", "short", &S::passwordIsWeakTerm},
      {"new@host.org", "secret1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    openAt(&UserRegistrationScreen::GoToRegistrationTap);
    fillRegistration("Ann", c.email, c.password, c.password);
    screen->OnRegisterTap();
    step();
    EXPECT_FALSE(busy());
    EXPECT_EQ(error(), c.term ? screen->*c.term : "");
    EXPECT_EQ(screen->page(), c.term ? Page::REGISTRATION : Page::VERIFY_EMAIL);
    EXPECT_EQ(alpha(screen->mainPanel), 1.0f);
  }
  EXPECT_EQ(CloudBackend::Instance(world()).User()->displayName, "Ann");
}

TEST_F(AccountScreenOnFake, TheIndicatorShowsWhileAnOperationIsPendingAndOtherResultsAreUnknown) {
  openAt(&UserRegistrationScreen::GoToRegistrationTap);
  // Registration has no text of its own for a user-not-found error, so the screen falls back to
  // its unknown-error line.
  service->inject(Call::CreateUser, Fake::fail(auth::AuthError(auth::kUserNotFound, "")));
  fillRegistration("Ann", "ann@host.org", "secret1", "secret1");
  service->hold(true);
  screen->OnRegisterTap();
  EXPECT_TRUE(busy());
  step(3);
  EXPECT_TRUE(busy());
  service->hold(false);
  service->release();
  step();
  EXPECT_FALSE(busy());
  EXPECT_EQ(error(), screen->unknownErrorTerm);

  screen->GoToLoginTap();
  type(screen->loginPageUserEmail, "ann@host.org");
  type(screen->loginPageUserPassword, "secret1");
  service->inject(Call::SignIn, Fake::cancel());
  screen->OnLoginTap();
  // No step is needed: with hold off, the cancelled call is finished before OnLoginTap returns.
  EXPECT_EQ(error(), screen->networkConnectionProblemTerm);
  EXPECT_FALSE(busy());
}

TEST_F(AccountScreen, WrongPasswordHintsPileUpAndOpenTheForgottenPasswordPage) {
  store.addAccount("ann@host.org", "secret1");
  openAt(&UserRegistrationScreen::GoToLoginTap);
  type(screen->loginPageUserEmail, "ann@host.org");
  // Each wrong password adds another click handler to the hint instead of replacing the last, so
  // the list has i entries after attempt i: one, then two.
  for (int i = 1; i <= 2; ++i) {
    type(screen->loginPageUserPassword, "wrong" + std::to_string(i));
    screen->OnLoginTap();
    step();
    EXPECT_EQ(hint(), screen->forgetPasswordTerm);
    EXPECT_EQ(screen->hintLabelEventTrigger->clickList.size(), static_cast<std::size_t>(i));
  }
  screen->hintLabelEventTrigger->clickList.raise(); // both handlers go to the same page
  EXPECT_EQ(screen->page(), Page::FORGET_PASSWORD);
  EXPECT_EQ(screen->forgetPassPageUserEmail.input->value(), "ann@host.org");
  EXPECT_TRUE(screen->hintLabelEventTrigger->clickList.empty());
  EXPECT_EQ(hint(), "");

  type(screen->loginPageUserPassword, "nope");
  screen->GoToLoginTap();
  type(screen->loginPageUserEmail, "bob@host.org");
  type(screen->loginPageUserPassword, "secret1");
  screen->OnLoginTap();
  EXPECT_EQ(error(), screen->userNotRegisteredTerm);

  type(screen->loginPageUserEmail, "ann@host.org");
  type(screen->loginPageUserPassword, "secret1");
  screen->OnLoginTap();
  step();
  EXPECT_EQ(alpha(screen->mainPanel), 0.0f);
  // Compares the whole error list of the test, so the refused attempts before the success must
  // have written nothing there.
  EXPECT_EQ(log().errors(), std::vector<std::string>{"Login success!"});
}

// The mail holds a code: the screen moves on to the page that takes it, and the login page
// still has the address after.
TEST_F(AccountScreen, AResetRequestLeadsToTheCodesPageKeepingTheEmail) {
  store.addAccount("ann@host.org", "secret1");
  openAt(&UserRegistrationScreen::OnGoToForgetTap);
  // Blanks around the address do not stop the request and do not change the answer. Neither
  // request sends mail, as the list compared below has a single entry.
  for (const char* unknown : {"bob@host.org", " bob@host.org "}) {
    type(screen->forgetPassPageUserEmail, unknown);
    screen->OnSendTap();
    EXPECT_EQ(error(), screen->userNotRegisteredTerm) << unknown;
    EXPECT_EQ(screen->page(), Page::FORGET_PASSWORD);
  }

  type(screen->forgetPassPageUserEmail, "ann@host.org");
  screen->OnSendTap();
  EXPECT_EQ(screen->page(), Page::RESET_PASSWORD);
  EXPECT_EQ(screen->resetPageCode.input->value(), "");
  EXPECT_EQ(hint(), screen->emailSendTerm);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(store.mail(), std::vector<std::string>{"Reset your password"});
  screen->GoToLoginTap();
  EXPECT_EQ(screen->loginPageUserEmail.input->value(), "ann@host.org");
  EXPECT_EQ(screen->loginPageUserPassword.input->value(), "");
}

TEST_F(AccountScreenOnFake, ARemoteServiceIsAskedAtOnceWhateverThePingSays) {
  CloudBackend::setServiceUrl(world(), "https://accounts.example.org");
  service->addAccount("ann@host.org", "secret1");
  openAt(&UserRegistrationScreen::GoToLoginTap);
  type(screen->loginPageUserEmail, "ann@host.org");
  type(screen->loginPageUserPassword, "secret1");
  // A host whose pings go unanswered may still reach its server.
  net->setReachability(NetworkReachability::NotReachable);

  // The injected failure serves one call. The first tap gets it; the second, with the pings still
  // unanswered, reaches the account added above and signs in.
  service->inject(Call::SignIn, Fake::fail(auth::AuthError(auth::kNetworkFailure, "refused")));
  service->hold(true);
  screen->OnLoginTap();
  EXPECT_TRUE(busy()) << "shown as soon as the operation is pending";
  service->hold(false);
  service->release();
  step();
  EXPECT_FALSE(busy());
  EXPECT_EQ(error(), screen->networkConnectionProblemTerm);
  NoInternetScreen* offline = NoInternetScreen::Instance(world());
  EXPECT_TRUE(!offline || offline->mainPanel->alpha == 0.0f);

  screen->OnLoginTap();
  step();
  EXPECT_EQ(service->calls(Call::SignIn), 2);
  EXPECT_EQ(alpha(screen->mainPanel), 0.0f);
}

TEST_F(AccountScreenOnFake, TheIndicatorGoesWhenTheScreenGoesBeforeTheAnswer) {
  service->addAccount("ann@host.org", "secret1");
  openAt(&UserRegistrationScreen::GoToLoginTap);
  type(screen->loginPageUserEmail, "ann@host.org");
  type(screen->loginPageUserPassword, "secret1");
  service->hold(true);
  screen->OnLoginTap();
  screen->OnLoginTap(); // a second tap while the first is pending
  EXPECT_TRUE(busy());
  // The screen goes while its call is still held, so the answer released below comes with no
  // screen to receive it. The indicator is looked up in the world, not in the screen, and would
  // stay up if the screen's end did not take it down.
  world().destroy(screen->object());
  step();
  service->hold(false);
  service->release();
  step();
  EXPECT_FALSE(busy());
}

TEST_F(AccountScreenOnFake, EveryPageNamesTheServicesRefusals) {
  using S = UserRegistrationScreen;
  struct Case {
    const char* page;
    Call call;
    int code;
    std::string S::*term;
  };
  // Valid input is filled in for every row, as the screen sends nothing otherwise. The injected
  // error then decides the answer, so no account is needed.
  const Case cases[] = {
      {"register", Call::CreateUser, auth::kInvalidEmail, &S::wongEmailFormatTerm},
      {"register", Call::CreateUser, auth::kTooLong, &S::tooLongTerm},
      {"register", Call::CreateUser, auth::kInvalidName, &S::invalidNameTerm},
      {"register", Call::CreateUser, auth::kTooManyAttempts, &S::tooManyAttemptsTerm},
      {"login", Call::SignIn, auth::kInvalidEmail, &S::wongEmailFormatTerm},
      {"login", Call::SignIn, auth::kTooLong, &S::tooLongTerm},
      {"login", Call::SignIn, auth::kTooManyAttempts, &S::tooManyAttemptsTerm},
      {"remind", Call::Reset, auth::kInvalidEmail, &S::wongEmailFormatTerm},
      {"remind", Call::Reset, auth::kTooLong, &S::tooLongTerm},
      {"remind", Call::Reset, auth::kTooManyAttempts, &S::tooManyAttemptsTerm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.code));
    service->inject(c.call, Fake::fail(auth::AuthError(c.code, "refused")));
    std::string page = c.page;
    if (page == "register") {
      openAt(&UserRegistrationScreen::GoToRegistrationTap);
      fillRegistration("Ann", "ann@host.org", "secret1", "secret1");
      screen->OnRegisterTap();
    } else if (page == "login") {
      openAt(&UserRegistrationScreen::GoToLoginTap);
      type(screen->loginPageUserEmail, "ann@host.org");
      type(screen->loginPageUserPassword, "secret1");
      screen->OnLoginTap();
    } else {
      openAt(&UserRegistrationScreen::OnGoToForgetTap);
      type(screen->forgetPassPageUserEmail, "ann@host.org");
      screen->OnSendTap();
    }
    step();
    // error() also returns "" for a hidden label, so an empty term would match a screen that shows
    // nothing. This check rules that out.
    EXPECT_FALSE((screen->*c.term).empty());
    EXPECT_EQ(error(), screen->*c.term);
    EXPECT_FALSE(busy());
  }
}

TEST_F(AccountScreen, APersonLogsInWithPointerAndKeys) {
  store.addAccount("ann@host.org", "secret1");
  screen->Open();
  step();
  // Clicks the middle of the object's rectangle: at x 100 with width 40 the click lands at x 120.
  // Input is meant for the coming frame, so the steps after it deliver it. The assertion leaves
  // just this lambda, and the test runs on with the failure recorded.
  const auto click = [&](const char* path) {
    SceneObject* object =
        world().find(std::string("Account/UserRegistrationScreen/Panel/Box/") + path);
    ASSERT_NE(object, nullptr) << path;
    const Rect r = object->getComponent<UiRect>()->screenRect();
    input().click(nextFrameNumber(), {r.x + r.width / 2, r.y + r.height / 2});
    step(2);
  };
  const auto typeKeys = [&](const char* text) {
    input().typeText(nextFrameNumber(), text);
    step();
  };
  click("First/Login");
  stepSeconds(0.4);
  EXPECT_EQ(screen->page(), Page::LOGIN);
  click("Login/Email");
  typeKeys("ann@host.org");
  click("Login/Password"); // leaving the e-mail checks it
  EXPECT_TRUE(good(screen->loginPageUserEmail));
  typeKeys("secret1");
  // One bullet stands for one character, so the 7 of secret1 must show as 7 bullets.
  std::string bullets;
  for (int i = 0; i < 7; ++i)
    bullets += UiInput::kBullet;
  EXPECT_EQ(screen->loginPageUserPassword.input->displayText(), bullets);
  click("Login/Login");
  EXPECT_EQ(alpha(screen->mainPanel), 0.0f);
  EXPECT_TRUE(CloudBackend::Instance(world()).isUserRegistered());
  // Goes through the log from start-up to login, so the password must not appear in a line of any
  // level.
  for (const LogLine& line : log().lines())
    EXPECT_EQ(line.text.find("secret1"), std::string::npos) << line.text;
}

} // namespace
} // namespace kalimba

/*
 * Runs the account pages, from the checks on their fields to the answer of the backend. Changing a
 * field clears the feedback, and leaving it checks the text and sets its markers. A tap handler
 * checks the fields once more, then whileBusy passes the call to CloudBackend and brings the
 * result back to a reply, which changes the page or shows a text. Pages change through showPage,
 * whose UpdateView resets the new page and hides both labels, so a reply must change the page
 * first and show its message afterwards. Panels, labels and inputs may be missing from the scene;
 * the helpers here then skip them.
 */
#include "accounts/user_registration_screen.h"

#include <optional>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/regex_search.h"
#include "platform/data/component_types.h"
#include "platform/data/record_types.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_event_trigger.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_panel.h"
#include "shell/activity_pixel.h"

namespace kalimba {

namespace {

using Result = CloudBackend::CloudResult;

// Searched, not matched whole; its two bare dots take any character but a line feed, and the
// classes hold '&', 'a', 'm', 'p' and ';' as written. RE2 keeps it linear: a backtracking engine
// takes exponential time on it.
constexpr std::string_view kEmailPattern =
    R"re([a-z0-9!#$%&amp;'*+/=?^_`{|}~-]+(?:.[a-z0-9!#$%&amp;'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)re";

// Returns a reference, so a field without an input needs a string that outlives the call, hence
// the static. Handlers that pass a text on to an operation copy it first, as the field may change
// while the operation runs.
const std::string& textOf(const DataField& field) {
  static const std::string none;
  return field.input ? field.input->value() : none;
}

// Emptying or replacing a text raises the field's change event, which hides its markers and both
// labels. Feedback meant to stay has to be shown after this call.
void setText(DataField& field, std::string text) {
  if (field.input)
    field.input->setValue(std::move(text));
}

void showMarker(const Handle<SceneObject>& marker, bool shown) {
  if (SceneObject* object = marker.get())
    object->setActive(shown);
}

void hideMarkers(const DataField& field) {
  showMarker(field.goodMarker, false);
  showMarker(field.wrongMarker, false);
}

void accept(const DataField& field) {
  showMarker(field.goodMarker, true);
  showMarker(field.wrongMarker, false);
}

void showLabel(const Handle<UiLabel>& label, bool shown) {
  if (UiLabel* l = label.get())
    l->visible = shown;
}

} // namespace

// The strings are the names scene data uses for these members, so a changed string no longer
// matches existing scenes even if the member keeps its name. That includes "wongEmailFormatTerm",
// spelled the same on both sides. A new member that the scene should set needs its line here.
void UserRegistrationScreen::registerType() {
  RecordTypes::add<DataField>("DataField")
      .field("input", &DataField::input)
      .field("eventTrigger", &DataField::eventTrigger)
      .field("goodMarker", &DataField::goodMarker)
      .field("wrongMarker", &DataField::wrongMarker);
  using S = UserRegistrationScreen;
  ComponentTypes::add<S>("UserRegistrationScreen")
      .field("emptyFieldTerm", &S::emptyFieldTerm)
      .field("emptyEmailTerm", &S::emptyEmailTerm)
      .field("wongEmailFormatTerm", &S::wongEmailFormatTerm)
      .field("userAlreadyRegisteredTerm", &S::userAlreadyRegisteredTerm)
      .field("userNotRegisteredTerm", &S::userNotRegisteredTerm)
      .field("forgetPasswordTerm", &S::forgetPasswordTerm)
      .field("emailSendTerm", &S::emailSendTerm)
      .field("unknownErrorTerm", &S::unknownErrorTerm)
      .field("passwordsNotMatchTerm", &S::passwordsNotMatchTerm)
      .field("passwordIsWeakTerm", &S::passwordIsWeakTerm)
      .field("networkConnectionProblemTerm", &S::networkConnectionProblemTerm)
      .field("tooLongTerm", &S::tooLongTerm)
      .field("tooManyAttemptsTerm", &S::tooManyAttemptsTerm)
      .field("invalidNameTerm", &S::invalidNameTerm)
      .field("invalidCodeTerm", &S::invalidCodeTerm)
      .field("passwordSetTerm", &S::passwordSetTerm)
      .field("verificationSentTerm", &S::verificationSentTerm)
      .field("mainPanel", &S::mainPanel)
      .field("firstPanel", &S::firstPanel)
      .field("registerPanel", &S::registerPanel)
      .field("loginPanel", &S::loginPanel)
      .field("remindPanel", &S::remindPanel)
      .field("resetPanel", &S::resetPanel)
      .field("verifyPanel", &S::verifyPanel)
      .field("errorLabel", &S::errorLabel)
      .field("hintLabel", &S::hintLabel)
      .field("hintLabelEventTrigger", &S::hintLabelEventTrigger)
      .field("regPageUserName", &S::regPageUserName)
      .field("regPageUserEmail", &S::regPageUserEmail)
      .field("regPageUserPass", &S::regPageUserPass)
      .field("regPageUserPassConfirm", &S::regPageUserPassConfirm)
      .field("loginPageUserEmail", &S::loginPageUserEmail)
      .field("loginPageUserPassword", &S::loginPageUserPassword)
      .field("forgetPassPageUserEmail", &S::forgetPassPageUserEmail)
      .field("resetPageCode", &S::resetPageCode)
      .field("resetPagePass", &S::resetPagePass)
      .field("resetPagePassConfirm", &S::resetPagePassConfirm)
      .field("verifyPageCode", &S::verifyPageCode);
}

bool UserRegistrationScreen::IsValidEmailFormat(std::string_view text) {
  static const RegexSearch pattern(kEmailPattern);
  return pattern.search(text);
}

void UserRegistrationScreen::onCreated() {
  // Done once per screen. The event lists only grow here, so a second call would make each
  // listener run twice.
  RegisterEditEvents();
}

// --- opening, closing, pages

void UserRegistrationScreen::Open() {
  // User() is also empty while the backend has no service, so before start-up is over the screen
  // opens on the first page as if nobody were signed in.
  const std::optional<auth::User> user = CloudBackend::Instance(world()).User();
  // An account with a verified address has nothing left to do here, so the screen stays shut. One
  // still unverified goes straight to the page for its code.
  if (user && user->emailVerified)
    return;
  HideShowPanel(mainPanel.get(), true, 0);
  if (user)
    GoToVerifyPage(0);
  else
    GoToFirstPage(0);
}

void UserRegistrationScreen::Close() {
  // Hides only the outer panel. The current page and its fields stay as they are until Open()
  // picks a page again.
  HideShowPanel(mainPanel.get(), false, 0);
}

// The plain navigation taps pass no time and so use the default of each page method; the replies
// further down pass kPageFadeSeconds themselves.
void UserRegistrationScreen::GoToRegistrationTap() {
  GoToRegPage();
}
void UserRegistrationScreen::GoToLoginTap() {
  GoToLoginPage();
}
void UserRegistrationScreen::OnGoToForgetTap() {
  GoToForgetPage();
}
void UserRegistrationScreen::OnBackToFirstPageTap() {
  GoToFirstPage();
}
void UserRegistrationScreen::OnGoToResetTap() {
  GoToResetPage();
}

void UserRegistrationScreen::GoToFirstPage(float time) {
  showPage(LoginRegistrationPageType::FIRST, time);
}
void UserRegistrationScreen::GoToRegPage(float time) {
  showPage(LoginRegistrationPageType::REGISTRATION, time);
}
void UserRegistrationScreen::GoToLoginPage(float time) {
  showPage(LoginRegistrationPageType::LOGIN, time);
}
void UserRegistrationScreen::GoToForgetPage(float time) {
  showPage(LoginRegistrationPageType::FORGET_PASSWORD, time);
}
void UserRegistrationScreen::GoToResetPage(float time) {
  showPage(LoginRegistrationPageType::RESET_PASSWORD, time);
}
void UserRegistrationScreen::GoToVerifyPage(float time) {
  showPage(LoginRegistrationPageType::VERIFY_EMAIL, time);
}

// Each panel is told to show or hide by comparing its page with the wanted one, so the outcome
// does not depend on which page was up before. Going to the page already shown resets its fields
// again.
void UserRegistrationScreen::showPage(LoginRegistrationPageType page, float time) {
  using P = LoginRegistrationPageType;
  HideShowPanel(firstPanel.get(), page == P::FIRST, time);
  HideShowPanel(registerPanel.get(), page == P::REGISTRATION, time);
  HideShowPanel(loginPanel.get(), page == P::LOGIN, time);
  HideShowPanel(remindPanel.get(), page == P::FORGET_PASSWORD, time);
  HideShowPanel(resetPanel.get(), page == P::RESET_PASSWORD, time);
  HideShowPanel(verifyPanel.get(), page == P::VERIFY_EMAIL, time);
  // Must be set before UpdateView, which resets the page named here.
  currentPage = page;
  UpdateView();
}

void UserRegistrationScreen::UpdateView() {
  switch (currentPage) {
  case LoginRegistrationPageType::FORGET_PASSWORD:
    // The address travels with the user: typed on the login page it appears here, and the login
    // case below copies it back, so it need not be typed twice.
    setText(forgetPassPageUserEmail, textOf(loginPageUserEmail));
    // Hidden explicitly, because a text that stays the same raises no change event that would do
    // it.
    hideMarkers(forgetPassPageUserEmail);
    break;
  case LoginRegistrationPageType::LOGIN:
    setText(loginPageUserEmail, textOf(forgetPassPageUserEmail));
    // The address is carried over but the password is not: it is emptied each time the login page
    // comes up.
    setText(loginPageUserPassword, "");
    hideMarkers(loginPageUserEmail);
    hideMarkers(loginPageUserPassword);
    break;
  case LoginRegistrationPageType::REGISTRATION:
    for (DataField* field :
         {&regPageUserName, &regPageUserEmail, &regPageUserPass, &regPageUserPassConfirm}) {
      setText(*field, "");
      hideMarkers(*field);
    }
    break;
  case LoginRegistrationPageType::RESET_PASSWORD:
    for (DataField* field : {&resetPageCode, &resetPagePass, &resetPagePassConfirm}) {
      setText(*field, "");
      hideMarkers(*field);
    }
    break;
  case LoginRegistrationPageType::VERIFY_EMAIL:
    setText(verifyPageCode, "");
    hideMarkers(verifyPageCode);
    break;
  case LoginRegistrationPageType::FIRST:
    break;
  }
  // Drops the handlers that wrong passwords have added. Left in place, they would make a later
  // message in the same label lead to the page for a forgotten password.
  if (UiEventTrigger* hint = hintLabelEventTrigger.get())
    hint->clickList.removeAll();
  showLabel(errorLabel, false);
  showLabel(hintLabel, false);
}

// --- feedback

void UserRegistrationScreen::ShowError(const std::string& message) {
  if (UiLabel* label = errorLabel.get()) {
    label->text = message;
    label->visible = true;
  }
  showLabel(hintLabel, false);
}

void UserRegistrationScreen::ShowMessage(const std::string& message) {
  if (UiLabel* label = hintLabel.get()) {
    label->text = message;
    label->visible = true;
  }
  showLabel(errorLabel, false);
}

// --- field checks

void UserRegistrationScreen::RegisterEditEvents() {
  using S = UserRegistrationScreen;
  Handle<UserRegistrationScreen> self(this);
  // The screen owns the fields' listeners for its whole life; they hold it weakly all the same,
  // as a field may outlive it.
  auto attach = [&](DataField& field, auto onLeave) {
    // The input and the trigger are attached separately, so a field that has only one of them
    // still gets that half of its behaviour.
    if (field.input)
      field.input->onChange.add([self, &field] {
        // `field` refers to a member of the screen, so it may be used only after this test has
        // shown that the screen still exists.
        if (self)
          self->OnFieldChange(field);
      });
    if (field.eventTrigger)
      field.eventTrigger->deselectList.add([self, onLeave] {
        // The check receives the screen as an argument and captures nothing, so it holds no
        // pointer that could go stale.
        if (self)
          onLeave(*self);
      });
  };
  attach(regPageUserName, [](S& s) { s.OnFieldSubmit(s.regPageUserName); });
  attach(regPageUserEmail, [](S& s) { s.OnEmailSubmit(s.regPageUserEmail); });
  attach(regPageUserPass,
         [](S& s) { s.OnPassSubmit(s.regPageUserPass, s.regPageUserPassConfirm); });
  attach(regPageUserPassConfirm,
         [](S& s) { s.OnPassConfirmSubmit(s.regPageUserPass, s.regPageUserPassConfirm); });
  attach(loginPageUserPassword, [](S& s) { s.OnFieldSubmit(s.loginPageUserPassword); });
  attach(loginPageUserEmail, [](S& s) { s.OnEmailSubmit(s.loginPageUserEmail); });
  attach(forgetPassPageUserEmail, [](S& s) { s.OnEmailSubmit(s.forgetPassPageUserEmail); });
  attach(resetPageCode, [](S& s) { s.OnFieldSubmit(s.resetPageCode); });
  attach(verifyPageCode, [](S& s) { s.OnFieldSubmit(s.verifyPageCode); });
  attach(resetPagePass, [](S& s) { s.OnPassSubmit(s.resetPagePass, s.resetPagePassConfirm); });
  attach(resetPagePassConfirm,
         [](S& s) { s.OnPassConfirmSubmit(s.resetPagePass, s.resetPagePassConfirm); });
}

// Only the edited field loses its markers; the verdicts on the other fields of the page stay
// visible.
void UserRegistrationScreen::OnFieldChange(DataField& field) {
  showLabel(errorLabel, false);
  showLabel(hintLabel, false);
  hideMarkers(field);
}

void UserRegistrationScreen::OnFieldSubmit(DataField& field) {
  if (textOf(field).empty()) {
    // The good marker needs no hiding here: the edit that emptied the field has already done so
    // through OnFieldChange.
    showMarker(field.wrongMarker, true);
    ShowError(emptyFieldTerm);
    return;
  }
  accept(field);
}

void UserRegistrationScreen::OnEmailSubmit(DataField& field) {
  const std::string& text = textOf(field);
  if (IsValidEmailFormat(text)) {
    accept(field);
    return;
  }
  showMarker(field.wrongMarker, true);
  // An empty text fails the format test as well, so emptiness is asked only now, to choose the
  // message.
  ShowError(text.empty() ? emptyEmailTerm : wongEmailFormatTerm);
}

void UserRegistrationScreen::rejectPasswords(DataField& pass, DataField& confirm) {
  // Emptying a field raises its change event: a password that was not empty loses the wrong
  // marker just shown, and the error line comes after, so it stays.
  showMarker(pass.wrongMarker, true);
  setText(pass, "");
  setText(confirm, "");
  ShowError(passwordsNotMatchTerm);
}

// A confirmation that is still empty is no fault yet, as the user normally leaves this field
// before filling the second. "abc" with "" is accepted, while "abc" with "abd" empties both
// fields.
void UserRegistrationScreen::OnPassSubmit(DataField& pass, DataField& confirm) {
  const std::string& password = textOf(pass);
  const std::string& confirmation = textOf(confirm);
  if (password.empty()) {
    showMarker(pass.wrongMarker, true);
    ShowError(emptyFieldTerm);
  } else if (!confirmation.empty() && confirmation != password) {
    // Both names above refer to the fields' own texts, which this call empties, so they must not
    // be read after it.
    rejectPasswords(pass, confirm);
  } else {
    accept(pass);
  }
}

// "abc" with "" asks for the missing text and keeps the password, "abc" with "abc" is accepted,
// and "abc" with "abd" empties both. The markers set are those of the first password field in each
// case. Two empty fields count as equal here; it is OnPassSubmit that reports an empty password.
void UserRegistrationScreen::OnPassConfirmSubmit(DataField& pass, DataField& confirm) {
  const std::string& password = textOf(pass);
  const std::string& confirmation = textOf(confirm);
  if (confirmation.empty() && !password.empty()) {
    showMarker(pass.wrongMarker, true);
    ShowError(emptyFieldTerm);
  } else if (confirmation == password) {
    accept(pass);
  } else {
    rejectPasswords(pass, confirm);
  }
}

// --- operations

namespace {

// Operations pending in a world: the busy indicator shows while there is any.
struct PendingOperations {
  // Kept in the world and not in the screen, as an operation may outlast the screen that began it
  // and the indicator is shared by all screens of the world.
  int count = 0;
};

} // namespace

// Passes `start` the backend and the handler to call with the result. That handler has to run
// exactly once: without it the indicator would stay on, and a second call would put the count out
// of step.
void UserRegistrationScreen::whileBusy(BackendCall start,
                                       std::function<void(UserRegistrationScreen&, Result)> reply) {
  Handle<UserRegistrationScreen> self(this);
  World* w = &world();
  // Counted before `start` runs, because the backend may answer inside that call. With two
  // overlapping operations the count goes 0, 1, 2, 1, 0: the indicator shows at the first step and
  // hides at the last.
  if (w->state<PendingOperations>().count++ == 0)
    ActivityPixel::Instance(*w).Show();
  // The backend lives with the world and calls back only while it does.
  start(CloudBackend::Instance(*w), [self, w, reply](Result result) {
    // Done before the screen is tested, so a screen destroyed during the operation does not leave
    // the indicator on.
    if (--w->state<PendingOperations>().count == 0)
      ActivityPixel::Instance(*w).Hide();
    if (!self)
      return;
    reply(*self, result);
  });
}

// What every page says for the results any operation may give; false for the others.
bool UserRegistrationScreen::ShowCommonError(Result result) {
  switch (result) {
  case Result::CONNECTION_PROBLEM:
    ShowError(networkConnectionProblemTerm);
    return true;
  case Result::INVALID_EMAIL:
    ShowError(wongEmailFormatTerm);
    return true;
  case Result::TOO_LONG:
    ShowError(tooLongTerm);
    return true;
  case Result::TOO_MANY_ATTEMPTS:
    ShowError(tooManyAttemptsTerm);
    return true;
  default:
    // Nothing has been shown at this point, so the caller can still put up its own text.
    return false;
  }
}

void UserRegistrationScreen::OnRegisterTap() {
  // Name, address and password are copied, as they leave with the operation. The confirmation is
  // only compared, so a reference is enough.
  std::string name = textOf(regPageUserName);
  std::string email = textOf(regPageUserEmail);
  std::string password = textOf(regPageUserPass);
  const std::string& confirmation = textOf(regPageUserPassConfirm);
  // Returns without a message: the checks made on leaving the fields are what tells the user which
  // one is wrong.
  if (!IsValidEmailFormat(email) || name.empty() || password.empty() || confirmation.empty() ||
      password != confirmation)
    return;
  whileBusy(
      [name = std::move(name), email = std::move(email),
       password = std::move(password)](CloudBackend& backend, CloudBackend::ResultHandler done) {
        // The lambda is not mutable, so its captured texts are const and are copied into the
        // parameters here.
        backend.Register(name, email, password, std::move(done));
      },
      [](UserRegistrationScreen& screen, Result result) {
        // The reply gets the screen from whileBusy instead of capturing it, so it runs only for a
        // screen that still exists.
        switch (result) {
        case Result::SUCCESS:
          // The new account's mail holds the code that confirms its address.
          screen.GoToVerifyPage(kPageFadeSeconds);
          screen.ShowMessage(screen.verificationSentTerm);
          break;
        case Result::WEAK_PASSWORD:
          screen.ShowError(screen.passwordIsWeakTerm);
          break;
        case Result::ALREADY_REGISTERED:
          screen.ShowError(screen.userAlreadyRegisteredTerm);
          break;
        case Result::INVALID_NAME:
          screen.ShowError(screen.invalidNameTerm);
          break;
        default:
          if (!screen.ShowCommonError(result)) // results registration never gives
            screen.ShowError(screen.unknownErrorTerm);
          break;
        }
      });
}

void UserRegistrationScreen::OnLoginTap() {
  std::string email = textOf(loginPageUserEmail);
  std::string password = textOf(loginPageUserPassword);
  // Weaker than the registration test, which also compares two passwords; whether this one is
  // right is for the service to say.
  if (!IsValidEmailFormat(email) || password.empty())
    return;
  whileBusy(
      [email = std::move(email), password = std::move(password)](CloudBackend& backend,
                                                                 CloudBackend::ResultHandler done) {
        backend.Login(email, password, std::move(done));
      },
      [](UserRegistrationScreen& screen, Result result) {
        switch (result) {
        case Result::SUCCESS:
          screen.Close();
          Log::error("Login success!");
          break;
        case Result::NOT_REGISTERED:
          screen.ShowError(screen.userNotRegisteredTerm);
          break;
        case Result::WRONG_PASSWORD:
          // Uses the hint label instead of the error label, since a click on the hint leads on to
          // the page for a forgotten password.
          screen.ShowMessage(screen.forgetPasswordTerm);
          // One more handler per wrong password, until the next page change removes them all.
          if (UiEventTrigger* hint = screen.hintLabelEventTrigger.get())
            hint->clickList.add([self = Handle<UserRegistrationScreen>(&screen)] {
              // The handler stays in the list after this reply has ended, so it holds the screen
              // weakly and tests it at the click.
              if (self)
                self->GoToForgetPage(kPageFadeSeconds);
            });
          break;
        default:
          if (!screen.ShowCommonError(result))
            screen.ShowError(screen.unknownErrorTerm);
          break;
        }
      });
}

void UserRegistrationScreen::OnSendTap() {
  std::string email = textOf(forgetPassPageUserEmail);
  // Stops silently, as the address field reports a bad format when it loses the focus.
  if (!IsValidEmailFormat(email))
    return;
  whileBusy(
      [email = std::move(email)](CloudBackend& backend, CloudBackend::ResultHandler done) {
        backend.RemindPassword(email, std::move(done));
      },
      [](UserRegistrationScreen& screen, Result result) {
        switch (result) {
        case Result::SUCCESS:
          // The mail holds a code, entered on the next page with the new password.
          screen.GoToResetPage(kPageFadeSeconds);
          screen.ShowMessage(screen.emailSendTerm);
          break;
        // The page stays as it is, so the address can be corrected and sent again.
        case Result::NOT_REGISTERED:
          screen.ShowError(screen.userNotRegisteredTerm);
          break;
        default:
          if (!screen.ShowCommonError(result))
            screen.ShowError(screen.unknownErrorTerm);
          break;
        }
      });
}

namespace {

// A code as pasted from a mail, without the spaces around it.
std::string codeOf(const DataField& field) {
  // " ab c " becomes "ab c " and then "ab c"; spaces inside stay. For a text of blanks only, the
  // first search gives npos and the erase empties the string; the second gives npos again, and
  // npos + 1 wraps to 0, which is a valid position in an empty string.
  std::string code = textOf(field);
  code.erase(0, code.find_first_not_of(" \t"));
  code.erase(code.find_last_not_of(" \t") + 1);
  return code;
}

} // namespace

void UserRegistrationScreen::OnConfirmEmailTap() {
  std::string code = codeOf(verifyPageCode);
  // Tested after trimming, so a code made only of blanks counts as empty. Unlike the registration
  // and login taps, this one says so.
  if (code.empty()) {
    ShowError(emptyFieldTerm);
    return;
  }
  whileBusy(
      [code = std::move(code)](CloudBackend& backend, CloudBackend::ResultHandler done) {
        backend.VerifyEmail(code, std::move(done));
      },
      [](UserRegistrationScreen& screen, Result result) {
        if (result == Result::SUCCESS) {
          // The address is confirmed, so the whole screen closes. After the other results the page
          // stays open and the code can be entered again.
          screen.Close();
        } else if (result == Result::INVALID_CODE) {
          showMarker(screen.verifyPageCode.wrongMarker, true);
          screen.ShowError(screen.invalidCodeTerm);
        } else if (!screen.ShowCommonError(result)) {
          screen.ShowError(screen.unknownErrorTerm);
        }
      });
}

void UserRegistrationScreen::OnSetPasswordTap() {
  std::string code = codeOf(resetPageCode);
  std::string password = textOf(resetPagePass);
  const std::string& confirmation = textOf(resetPagePassConfirm);
  // The confirmation needs no test for emptiness: the password is not empty past this point, so an
  // empty confirmation differs from it and is rejected below.
  if (code.empty() || password.empty()) {
    ShowError(emptyFieldTerm);
    return;
  }
  if (password != confirmation) {
    // Empties both password fields but leaves the code in place, so only the passwords have to be
    // typed again.
    rejectPasswords(resetPagePass, resetPagePassConfirm);
    return;
  }
  whileBusy(
      [code = std::move(code), password = std::move(password)](CloudBackend& backend,
                                                               CloudBackend::ResultHandler done) {
        backend.ResetPassword(code, password, std::move(done));
      },
      [](UserRegistrationScreen& screen, Result result) {
        switch (result) {
        case Result::SUCCESS:
          // The reset does not sign the user in, so the login page follows. UpdateView fills in
          // the address from the page for a forgotten password, which leaves only the new password
          // to type.
          screen.GoToLoginPage(kPageFadeSeconds);
          screen.ShowMessage(screen.passwordSetTerm);
          break;
        case Result::INVALID_CODE:
          // Marks the code field alone. The page and both passwords are kept, so another code can
          // be tried at once.
          showMarker(screen.resetPageCode.wrongMarker, true);
          screen.ShowError(screen.invalidCodeTerm);
          break;
        case Result::WEAK_PASSWORD:
          screen.ShowError(screen.passwordIsWeakTerm);
          break;
        default:
          if (!screen.ShowCommonError(result))
            screen.ShowError(screen.unknownErrorTerm);
          break;
        }
      });
}

} // namespace kalimba

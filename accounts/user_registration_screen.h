#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "accounts/cloud_backend.h"
#include "accounts/data_field.h"
#include "platform/scene/handle.h"
#include "shell/screen_base.h"

namespace kalimba {

class UiEventTrigger;
class UiLabel;
class UiPanel;

enum class LoginRegistrationPageType : std::int32_t {
  FIRST = 0,
  REGISTRATION = 1,
  LOGIN = 2,
  FORGET_PASSWORD = 3,
  RESET_PASSWORD = 4,
  VERIFY_EMAIL = 5,
};

// The account screen: six pages on one main panel (first, registration, login, forgotten
// password, the new password with the code the reset mail gives, and the code that confirms a
// new account's address). Each field is checked as it
// loses the focus, at most one line of feedback shows at a time, and the account operations run
// behind the busy indicator, straight to the backend: a server that cannot be reached answers
// CONNECTION_PROBLEM. Texts are the scene's (the *Term fields).
class UserRegistrationScreen : public ScreenBase {
public:
  static void registerType();

  std::string emptyFieldTerm;
  std::string emptyEmailTerm;
  std::string wongEmailFormatTerm;
  std::string userAlreadyRegisteredTerm;
  std::string userNotRegisteredTerm;
  std::string forgetPasswordTerm;
  std::string emailSendTerm;
  std::string unknownErrorTerm;
  std::string passwordsNotMatchTerm;
  std::string passwordIsWeakTerm;
  std::string networkConnectionProblemTerm;
  std::string tooLongTerm;
  std::string tooManyAttemptsTerm;
  std::string invalidNameTerm;
  std::string invalidCodeTerm;
  std::string passwordSetTerm;
  std::string verificationSentTerm;

  Handle<UiPanel> mainPanel;
  Handle<UiPanel> firstPanel;
  Handle<UiPanel> registerPanel;
  Handle<UiPanel> loginPanel;
  Handle<UiPanel> remindPanel;
  Handle<UiPanel> resetPanel;
  Handle<UiPanel> verifyPanel;
  Handle<UiLabel> errorLabel;
  Handle<UiLabel> hintLabel;
  Handle<UiEventTrigger> hintLabelEventTrigger;

  DataField regPageUserName;
  DataField regPageUserEmail;
  DataField regPageUserPass;
  DataField regPageUserPassConfirm;
  DataField loginPageUserEmail;
  DataField loginPageUserPassword;
  DataField forgetPassPageUserEmail;
  DataField resetPageCode;
  DataField resetPagePass;
  DataField resetPagePassConfirm;
  DataField verifyPageCode;

  static constexpr float kPageFadeSeconds = 0.3f;

  // Shows the screen on its first page at once, unless a user is signed in: then on the page
  // that confirms the address if it is not confirmed yet, else not at all.
  void Open() override;
  void Close() override;

  void ShowError(const std::string& message);
  void ShowMessage(const std::string& message);

  void GoToRegistrationTap();
  void GoToLoginTap();
  void OnGoToForgetTap();
  void OnBackToFirstPageTap();
  void OnRegisterTap();
  void OnLoginTap();
  void OnSendTap();
  void OnGoToResetTap();
  // Sets the new password with the mail's code; then the login page, its e-mail kept.
  void OnSetPasswordTap();
  // Confirms the address with the code of the verification mail; the screen then closes.
  void OnConfirmEmailTap();

  LoginRegistrationPageType page() const { return currentPage; }

  // The format test of the e-mail fields: an unanchored, case-sensitive search.
  static bool IsValidEmailFormat(std::string_view text);

protected:
  void onCreated() override;

private:
  void GoToFirstPage(float time = kPageFadeSeconds);
  void GoToRegPage(float time = kPageFadeSeconds);
  void GoToLoginPage(float time = kPageFadeSeconds);
  void GoToForgetPage(float time = kPageFadeSeconds);
  void GoToResetPage(float time = kPageFadeSeconds);
  void GoToVerifyPage(float time = kPageFadeSeconds);
  void showPage(LoginRegistrationPageType page, float time);
  void UpdateView();
  void RegisterEditEvents();

  void OnFieldChange(DataField& field);
  void OnFieldSubmit(DataField& field);
  void OnEmailSubmit(DataField& field);
  void OnPassSubmit(DataField& pass, DataField& confirm);
  void OnPassConfirmSubmit(DataField& pass, DataField& confirm);
  void rejectPasswords(DataField& pass, DataField& confirm);

  // With the busy indicator shown, `start` calls the backend with a handler that hides the
  // indicator once nothing else is pending (whether or not this screen is still there) and
  // hands the result to `reply` while this screen is still there.
  using BackendCall = std::function<void(CloudBackend&, CloudBackend::ResultHandler)>;
  void whileBusy(BackendCall start,
                 std::function<void(UserRegistrationScreen&, CloudBackend::CloudResult)> reply);
  bool ShowCommonError(CloudBackend::CloudResult result);

  LoginRegistrationPageType currentPage = LoginRegistrationPageType::FIRST;
};

} // namespace kalimba

/*
 * Brings the account service up and turns each account request into one CloudResult. Start-up
 * begins in onStarted, which checks the service's dependencies and, when they are not available,
 * leaves the rest to a repair on a worker thread; either way it ends in Shared::publish. From then
 * on auth() hands out the service. The public operations start routines that take the service from
 * auth(), poll the operation it returns and translate a failure through HandleError and resultOf.
 * A routine that finds no service reports CONNECTION_PROBLEM at once.
 */
#include "accounts/cloud_backend.h"

#include <mutex>
#include <typeinfo>
#include <utility>

#include "platform/core/log.h"
#include "platform/data/component_types.h"
#include "platform/os/reachability.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "shell/registered.h"

namespace kalimba {

using CloudResult = CloudBackend::CloudResult;

// What start-up hands over, possibly from the repair's worker thread: the service a reader may
// use and the status, published together under one lock, so a reader sees null or a service
// whose subscriptions are made, never one half set up.
struct CloudBackend::Shared {
  // The service as found, not yet visible to readers; `auth` below is its published copy. It is
  // not written again after onStarted has set it, so the worker may read it without the lock.
  std::shared_ptr<auth::AuthService> service; // set on the main thread before any worker runs

  mutable std::mutex mutex;
  std::shared_ptr<auth::AuthService> auth;                                  // guarded by mutex
  auth::DependencyStatus status = auth::DependencyStatus::UnavailableOther; // guarded by mutex
  bool ended = false;                                                       // guarded by mutex

  // With `last` false this records only the check's answer: the service stays null and
  // startUpEnded() stays false until a second call with `last` true.
  void publish(std::shared_ptr<auth::AuthService> ready, auth::DependencyStatus checked,
               bool last) {
    std::lock_guard lock(mutex);
    auth = std::move(ready);
    status = checked;
    ended = last;
  }
};

namespace {

// Codes without a result of their own, kStorageFailure among them, fall to CONNECTION_PROBLEM, so
// a code added to the service needs a case here before a caller can tell it apart.
CloudResult resultOfCode(int code) {
  switch (code) {
  case auth::kEmailInUse:
    return CloudResult::ALREADY_REGISTERED;
  case auth::kWrongPassword:
    return CloudResult::WRONG_PASSWORD;
  case auth::kUserNotFound:
    return CloudResult::NOT_REGISTERED;
  case auth::kWeakPassword:
    return CloudResult::WEAK_PASSWORD;
  case auth::kInvalidEmail:
    return CloudResult::INVALID_EMAIL;
  case auth::kInvalidToken:
    return CloudResult::INVALID_CODE;
  case auth::kTooLong:
    return CloudResult::TOO_LONG;
  case auth::kTooManyAttempts:
    return CloudResult::TOO_MANY_ATTEMPTS;
  case auth::kInvalidName:
    return CloudResult::INVALID_NAME;
  case auth::kSongConflict:
    return CloudResult::SONG_CONFLICT;
  case auth::kSongTooLarge:
    return CloudResult::SONG_TOO_LARGE;
  case auth::kTooManySongs:
    return CloudResult::TOO_MANY_SONGS;
  case auth::kInvalidSongName:
    return CloudResult::INVALID_SONG_NAME;
  case auth::kInvalidSong:
    return CloudResult::INVALID_SONG;
  case auth::kSongNotFound:
    return CloudResult::SONG_NOT_FOUND;
  case auth::kInvalidSettings:
    return CloudResult::INVALID_SETTINGS;
  default:
    return CloudResult::CONNECTION_PROBLEM;
  }
}

// An exception_ptr can only be read by rethrowing it. Null is answered first, as rethrowing a null
// pointer is undefined; something thrown that is not a std::exception falls through to the same
// "unknown error".
std::string messageOf(const std::exception_ptr& error) {
  if (!error)
    return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

} // namespace

void CloudBackend::registerType() {
  ComponentTypes::add<CloudBackend>("CloudBackend");
}

// Left without a default so that a compiler can warn about an enumerator with no case. A number
// outside the enum reaches the last return.
std::string_view CloudBackend::nameOf(CloudResult result) {
  switch (result) {
  case CloudResult::SUCCESS:
    return "SUCCESS";
  case CloudResult::WEAK_PASSWORD:
    return "WEAK_PASSWORD";
  case CloudResult::NOT_REGISTERED:
    return "NOT_REGISTERED";
  case CloudResult::ALREADY_REGISTERED:
    return "ALREADY_REGISTERED";
  case CloudResult::WRONG_PASSWORD:
    return "WRONG_PASSWORD";
  case CloudResult::CONNECTION_PROBLEM:
    return "CONNECTION_PROBLEM";
  case CloudResult::INVALID_EMAIL:
    return "INVALID_EMAIL";
  case CloudResult::INVALID_CODE:
    return "INVALID_CODE";
  case CloudResult::TOO_LONG:
    return "TOO_LONG";
  case CloudResult::TOO_MANY_ATTEMPTS:
    return "TOO_MANY_ATTEMPTS";
  case CloudResult::INVALID_NAME:
    return "INVALID_NAME";
  case CloudResult::SONG_CONFLICT:
    return "SONG_CONFLICT";
  case CloudResult::SONG_TOO_LARGE:
    return "SONG_TOO_LARGE";
  case CloudResult::TOO_MANY_SONGS:
    return "TOO_MANY_SONGS";
  case CloudResult::INVALID_SONG_NAME:
    return "INVALID_SONG_NAME";
  case CloudResult::INVALID_SONG:
    return "INVALID_SONG";
  case CloudResult::SONG_NOT_FOUND:
    return "SONG_NOT_FOUND";
  case CloudResult::INVALID_SETTINGS:
    return "INVALID_SETTINGS";
  }
  return "CONNECTION_PROBLEM";
}

// Kept in the world rather than in a C++ static, so each world has its own backend and service
// URL.
CloudBackend::Statics& CloudBackend::statics(World& world) {
  return world.state<Statics>();
}

CloudBackend& CloudBackend::Instance(World& world) {
  Statics& s = statics(world);
  if (CloudBackend* backend = registered(s.instance))
    return *backend;
  SceneObject& object = world.createObject("CloudBackend");
  CloudBackend& made = object.addComponent<CloudBackend>();
  // Registered here as well: inside a scene load its created hook waits for the load's end.
  s.instance = &made;
  // Set together with the instance, because instanceGo() tests the instance and then returns this
  // handle.
  s.instanceGo = &object;
  // The created hook asks for this too, for an object without a parent, but it may still be
  // waiting at this point.
  world.keepAcrossScenes(object);
  return made;
}

// Only looks: null when the world has no Statics yet or no registered backend, where Instance()
// would make one.
SceneObject* CloudBackend::instanceGo(const World& world) {
  const Statics* s = world.findState<Statics>();
  return s && registered(s->instance) ? s->instanceGo.get() : nullptr;
}

void CloudBackend::setServiceUrl(World& world, std::string url) {
  statics(world).serviceUrl = std::move(url);
}

// A world where no URL was ever set counts as embedded and gives false, like an empty URL.
bool CloudBackend::serviceNeedsNetwork(const World& world) {
  const Statics* s = world.findState<Statics>();
  return s && !s->serviceUrl.empty() && !isLoopbackUrl(s->serviceUrl);
}

bool CloudBackend::isLoopbackUrl(std::string_view url) {
  std::string_view rest = url;
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos)
    rest.remove_prefix(scheme + 3);
  if (const auto at = rest.find_first_of("/?#"); at != std::string_view::npos)
    rest = rest.substr(0, at);
  if (const auto user = rest.rfind('@'); user != std::string_view::npos)
    rest.remove_prefix(user + 1);
  std::string_view host = rest;
  // A bracketed IPv6 host has colons of its own, so it is taken from between the brackets before
  // the port search could cut it: "[a::b]:80" gives "a::b". Without a closing bracket the answer
  // is false.
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos)
      return false;
    return isLoopbackHost(host.substr(1, close - 1));
  }
  if (const auto colon = host.find(':'); colon != std::string_view::npos)
    host = host.substr(0, colon);
  return isLoopbackHost(host);
}

// The pointer is copied under the lock, so the caller holds a share of the service. The routines
// rely on this: they keep their copy over many frames without locking again.
std::shared_ptr<auth::AuthService> CloudBackend::auth() const {
  if (!shared_)
    return nullptr;
  std::lock_guard lock(shared_->mutex);
  return shared_->auth;
}

// Available does not imply that auth() is set: after a good check the status is published first,
// with a null service, and the service follows when its subscriptions are made.
auth::DependencyStatus CloudBackend::dependencyStatus() const {
  if (!shared_)
    return auth::DependencyStatus::UnavailableOther;
  std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

std::optional<auth::User> CloudBackend::User() const {
  const auto service = auth();
  if (!service)
    return std::nullopt;
  return service->currentUser();
}

bool CloudBackend::startUpEnded() const {
  if (!shared_)
    return false;
  std::lock_guard lock(shared_->mutex);
  return shared_->ended;
}

bool CloudBackend::isUserRegistered() const {
  return User().has_value();
}

// The first backend to arrive, or the one Instance() has already registered, keeps the place. A
// later one destroys its whole object, not just this component, and leaves the statics untouched.
void CloudBackend::onCreated() {
  Statics& s = statics(world());
  if (registered(s.instance) && s.instance.get() != this) {
    world().destroy(object());
    return;
  }
  s.instance = this;
  s.instanceGo = &object();
  // Asked only for an object without a parent; one below a parent is left to whatever becomes of
  // that parent.
  if (object().parent() == nullptr)
    world().keepAcrossScenes(object());
}

void CloudBackend::onStarted() {
  // A duplicate loaded with a scene may reach its started hook before its destruction.
  if (statics(world()).instance.get() != this || shared_)
    return;
  // Made even when no service turns up, so that the getters have a status to read and a repeated
  // started hook ends at the test above.
  shared_ = std::make_shared<Shared>();
  if (const auto* provider = world().findState<auth::AuthProvider>())
    shared_->service = provider->service;
  // No provider in the world, or a provider without a service, ends start-up for good: auth()
  // stays null and each operation answers CONNECTION_PROBLEM.
  if (!shared_->service) {
    shared_->publish(nullptr, auth::DependencyStatus::UnavailableOther, true);
    Log::error(std::string("Could not resolve all backend dependencies: ") +
               std::string(auth::nameOf(auth::DependencyStatus::UnavailableOther)));
    return;
  }

  const auth::DependencyStatus status = shared_->service->checkDependencies();
  // Publishes the status alone. Readers must not see the service yet, as its messaging has no
  // subscribers.
  shared_->publish(nullptr, status, false);
  if (status == auth::DependencyStatus::Available) {
    InitializeBackend(*shared_, status);
    return;
  }
  // The repair completes on the service's worker, and the rest of start-up goes on there. It
  // holds the shared part weakly: a backend torn down meanwhile is simply not initialised.
  std::weak_ptr<Shared> weak = shared_;
  // The callback captures neither `this` nor a strong pointer. The lock below keeps the shared
  // part alive until the callback returns, even if the component is destroyed in the meantime.
  shared_->service->fixDependencies()->then([weak](const auth::Operation<auth::DependencyStatus>&) {
    const std::shared_ptr<Shared> shared = weak.lock();
    if (!shared)
      return;
    // The repair's own outcome is not read; a fresh check decides whether it helped.
    const auth::DependencyStatus after = shared->service->checkDependencies();
    if (after == auth::DependencyStatus::Available) {
      InitializeBackend(*shared, after);
      return;
    }
    shared->publish(nullptr, after, true);
    Log::error(std::string("Could not resolve all backend dependencies: ") +
               std::string(auth::nameOf(after)));
  });
}

// Runs on the main thread after a good first check and on the repair's worker otherwise. It is
// static and touches only Shared, since the component may be gone by then.
void CloudBackend::InitializeBackend(Shared& shared, auth::DependencyStatus status) {
  Log::info("Initialize backend ");
  // Subscribed before the service is published, so nobody uses it before it listens.
  auth::PushMessaging& messaging = shared.service->messaging();
  // Both handlers are static and their lambdas capture nothing, so messaging may keep them longer
  // than the backend lives.
  messaging.onTokenReceived([](const std::string& token) { OnTokenReceived(token); });
  messaging.onMessageReceived([](const auth::PushMessage& m) { OnMessageReceived(m); });
  shared.publish(shared.service, status, true);
}

void CloudBackend::onFrame() {
  // Null until start-up has published the service, so frames before that deliver nothing.
  if (const auto service = auth())
    service->messaging().deliver();
}

void CloudBackend::OnTokenReceived(const std::string& token) {
  (void)token; // a credential: never written anywhere
  Log::info("Received Registration Token: ");
}

void CloudBackend::OnMessageReceived(const auth::PushMessage& message) {
  // The sender's text comes from outside, so it passes through escapeForLog before it is written.
  Log::info("Received a new message from: " + escapeForLog(message.from));
}

// Walks the flattened errors in order and stops at the first plain AuthError, even if its code has
// no result of its own. With a std::runtime_error first and an AuthError of kWrongPassword second,
// the first is swallowed by the catch-all and the second gives WRONG_PASSWORD.
CloudResult CloudBackend::resultOf(const std::exception_ptr& error) {
  for (const std::exception_ptr& inner : auth::flatten(error)) {
    try {
      std::rethrow_exception(inner);
    } catch (const auth::AuthError& e) {
      // typeid of the reference gives the dynamic type, so a class derived from AuthError does not
      // count here: it is passed over and the search goes on.
      if (typeid(e) == typeid(auth::AuthError))
        return resultOfCode(e.code());
    } catch (...) {
    }
  }
  return CloudResult::CONNECTION_PROBLEM;
}

void CloudBackend::HandleError(const std::exception_ptr& error, const ResultHandler& result) {
  // A store or session file that cannot be used is this device's fault, not the connection's:
  // its file and fault go to the log, as no result names them.
  for (const std::exception_ptr& inner : auth::flatten(error)) {
    // Unlike resultOf, this loop visits all the inner errors and accepts derived types too. It
    // only logs; the result is worked out separately below.
    try {
      std::rethrow_exception(inner);
    } catch (const auth::AuthError& e) {
      if (e.code() == auth::kStorageFailure)
        Log::error(e.what());
    } catch (...) {
    }
  }
  // One callback whatever the failure holds, so every operation calls back exactly once.
  result(resultOf(error));
}

// The texts are moved into the routine's by-value parameters, so they live in its coroutine frame.
// References would dangle as soon as this call returned while the routine was still waiting. The
// other operations do the same.
void CloudBackend::Register(std::string name, std::string email, std::string password,
                            ResultHandler result) {
  startRoutine(
      RegisterRoutine(std::move(name), std::move(email), std::move(password), std::move(result)));
}

void CloudBackend::Login(std::string email, std::string password, ResultHandler result) {
  startRoutine(LoginRoutine(std::move(email), std::move(password), std::move(result)));
}

void CloudBackend::RemindPassword(std::string email, ResultHandler result) {
  startRoutine(RemindPasswordRoutine(std::move(email), std::move(result)));
}

Routine CloudBackend::RegisterRoutine(std::string name, std::string email, std::string password,
                                      ResultHandler result) {
  const std::shared_ptr<auth::AuthService> service = auth();
  if (!service) {
    result(CloudResult::CONNECTION_PROBLEM);
    co_return;
  }
  // Blank means empty or made only of spaces, tabs and line ends, for which the search gives npos.
  // The name is only tested, not trimmed: " Ann " is sent with its spaces.
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) {
    result(CloudResult::INVALID_NAME);
    co_return;
  }
  // Someone signed in is signed out first, and unless that succeeds no account is created. If the
  // creation then fails, the former user is not signed in again.
  if (service->currentUser()) {
    const auto signOut = service->signOut();
    // Suspends for one frame per test, so the main thread is not blocked. An operation that is
    // already done skips the wait altogether.
    while (!signOut->done())
      co_await nextFrame();
    if (signOut->state() != auth::OperationState::Succeeded) {
      result(CloudResult::CONNECTION_PROBLEM);
      co_return;
    }
  }

  // The name goes with the account: a name the service refuses leaves no account behind.
  const auto create = service->createUser(email, password, name);
  while (!create->done())
    co_await nextFrame();
  // Cancelled is tested apart from Failed, because only a failed operation is asked for its error.
  if (create->state() == auth::OperationState::Cancelled) {
    result(CloudResult::CONNECTION_PROBLEM);
    co_return;
  }
  if (create->state() == auth::OperationState::Failed) {
    HandleError(create->error(), result);
    co_return;
  }

  // Read again after the creation. If the service names no signed-in user now, no mail is sent and
  // the registration still counts as a success.
  const std::optional<auth::User> user = service->currentUser();
  if (user && !user->emailVerified)
    (void)service->sendEmailVerification(); // not awaited; its outcome does not matter
  result(CloudResult::SUCCESS);
}

// The numbered log lines trace the path. A login over an existing session writes 1, 2, a 3 per
// frame waited, 5, a 6 per frame waited, then 9, 10 and 11. A cancelled sign-in writes 7 in place
// of 9, and a failed one writes neither. A sign-out that does not succeed ends with 4 and 11.
Routine CloudBackend::LoginRoutine(std::string email, std::string password, ResultHandler result) {
  Log::info("LoginRoutine 1");
  const std::shared_ptr<auth::AuthService> service = auth();
  if (!service) {
    result(CloudResult::CONNECTION_PROBLEM);
    co_return;
  }
  if (service->currentUser()) {
    Log::info("LoginRoutine 2");
    const auto signOut = service->signOut();
    while (!signOut->done()) {
      Log::info("LoginRoutine 3");
      co_await nextFrame();
    }
    if (signOut->state() != auth::OperationState::Succeeded) {
      Log::info("LoginRoutine 4");
      result(CloudResult::CONNECTION_PROBLEM);
      // The caller gets CONNECTION_PROBLEM whatever went wrong with the sign-out, so the log is
      // the only place for its error text. A cancelled sign-out has none to write.
      if (signOut->state() == auth::OperationState::Failed)
        Log::error(messageOf(signOut->error()));
      Log::info("LoginRoutine 11");
      co_return;
    }
  }

  Log::info("LoginRoutine 5");
  const auto signIn = service->signInWithCredential(auth::Credential{email, password});
  while (!signIn->done()) {
    Log::info("LoginRoutine 6");
    co_await nextFrame();
  }
  // The loop above lets only finished operations through, so the default branch stands for
  // success.
  switch (signIn->state()) {
  case auth::OperationState::Cancelled:
    Log::info("LoginRoutine 7");
    result(CloudResult::CONNECTION_PROBLEM);
    break;
  case auth::OperationState::Failed:
    HandleError(signIn->error(), result);
    break;
  default:
    Log::info("LoginRoutine 9");
    result(CloudResult::SUCCESS);
    break;
  }
  Log::info("LoginRoutine 10");
  Log::info("LoginRoutine 11");
}

// Call it only once done() is true: an operation still running is neither cancelled nor failed and
// would be reported as SUCCESS. It is a template because the operations carry different value
// types, none of which is read.
template <class T>
void CloudBackend::ReportFinished(const auth::OperationPtr<T>& operation,
                                  const ResultHandler& result) {
  if (operation->state() == auth::OperationState::Cancelled)
    result(CloudResult::CONNECTION_PROBLEM);
  else if (operation->state() == auth::OperationState::Failed)
    HandleError(operation->error(), result);
  else
    result(CloudResult::SUCCESS);
}

Routine CloudBackend::RemindPasswordRoutine(std::string email, ResultHandler result) {
  const std::shared_ptr<auth::AuthService> service = auth();
  if (!service) {
    result(CloudResult::CONNECTION_PROBLEM);
    co_return;
  }
  // No sign-out comes first, unlike in registration and login, so a request for a reset mail
  // leaves the current session alone.
  const auto reset = service->sendPasswordResetEmail(email);
  while (!reset->done())
    co_await nextFrame();
  ReportFinished(reset, result);
}

void CloudBackend::ResetPassword(std::string code, std::string password, ResultHandler result) {
  startRoutine(ResetPasswordRoutine(std::move(code), std::move(password), std::move(result)));
}

Routine CloudBackend::ResetPasswordRoutine(std::string code, std::string password,
                                           ResultHandler result) {
  const std::shared_ptr<auth::AuthService> service = auth();
  if (!service) {
    result(CloudResult::CONNECTION_PROBLEM);
    co_return;
  }
  // Success means only that the service took the new password; nothing here signs the user in with
  // it.
  const auto reset = service->confirmPasswordReset(code, password);
  while (!reset->done())
    co_await nextFrame();
  ReportFinished(reset, result);
}

void CloudBackend::VerifyEmail(std::string code, ResultHandler result) {
  startRoutine(VerifyEmailRoutine(std::move(code), std::move(result)));
}

Routine CloudBackend::VerifyEmailRoutine(std::string code, ResultHandler result) {
  const std::shared_ptr<auth::AuthService> service = auth();
  if (!service) {
    result(CloudResult::CONNECTION_PROBLEM);
    co_return;
  }
  // Whether anyone is signed in is not tested here; the service's answer decides, and
  // ReportFinished translates it.
  const auto verify = service->verifyEmail(code);
  while (!verify->done())
    co_await nextFrame();
  ReportFinished(verify, result);
}

} // namespace kalimba

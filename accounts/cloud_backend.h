#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/auth/auth_service.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/routine.h"

namespace kalimba {

class SceneObject;
class World;

// The app's one client of the account service (found through the world's auth::AuthProvider):
// it checks and, if need be, repairs the service's dependencies at start, listens to push
// messaging, and runs the three account operations as routines that poll the service once a
// frame and call back a CloudResult on the main thread, exactly once per operation. One per
// world, kept across scenes; a second one removes itself.
class CloudBackend : public Component {
public:
  static void registerType();

  enum class CloudResult : std::int32_t {
    SUCCESS = 0,
    WEAK_PASSWORD = 1,
    NOT_REGISTERED = 2,
    ALREADY_REGISTERED = 3,
    WRONG_PASSWORD = 4,
    CONNECTION_PROBLEM = 5,
    INVALID_EMAIL = 6,     // not an address the service takes
    INVALID_CODE = 7,      // a reset code unknown, used or expired
    TOO_LONG = 8,          // a name, address or password longer than the service takes
    TOO_MANY_ATTEMPTS = 9, // sign-ins or resets slowed down for now
    INVALID_NAME = 10,     // an empty display name, or one the service refuses
    SONG_CONFLICT = 11,    // the song changed on the service since this device's revision
    SONG_TOO_LARGE = 12,   // larger than the service keeps a song
    TOO_MANY_SONGS = 13,   // the account keeps as many songs as it may
    INVALID_SONG_NAME = 14,
    INVALID_SONG = 15, // text the song loader refuses
    SONG_NOT_FOUND = 16,
    INVALID_SETTINGS = 17,
  };
  using ResultHandler = std::function<void(CloudResult)>;
  static std::string_view nameOf(CloudResult result);
  // What a failure of the service comes to: the first error of the service's own type decides
  // by its code; a failure without one is a connection problem.
  static CloudResult resultOf(const std::exception_ptr& error);

  struct Statics {
    Handle<CloudBackend> instance;
    Handle<SceneObject> instanceGo;
    // Where the service runs, as the host set it: empty for the embedded one, else its URL.
    std::string serviceUrl;
  };

  // The registered backend; without one, a new object "CloudBackend" with a new backend,
  // registered and kept across scenes, which starts up before its first frame.
  static CloudBackend& Instance(World& world);
  static SceneObject* instanceGo(const World& world);

  // The host tells where the service runs (empty: embedded), so online actions know whether to
  // check the network first.
  static void setServiceUrl(World& world, std::string url);
  // True when the service is remote and not on this machine's loopback.
  static bool serviceNeedsNetwork(const World& world);
  static bool isLoopbackUrl(std::string_view url);

  // The initialised service, or null: before start-up, while a repair runs on its worker and
  // after a failed one. Handed over with the status and the push subscriptions as one, so a
  // reader on any thread sees null or a complete service.
  std::shared_ptr<auth::AuthService> auth() const;
  // The last dependency check's answer; UnavailableOther before the first.
  auth::DependencyStatus dependencyStatus() const;
  // True once start-up is over, the backend initialised or not (a repair may still run before).
  bool startUpEnded() const;

  // The signed-in user; empty while auth() is null or nobody is signed in.
  std::optional<auth::User> User() const;
  bool isUserRegistered() const;

  // Each starts its routine and returns; `result` (not null) is called once, on the main thread,
  // possibly inside this call. Texts go to the service unchanged. Register makes the account
  // with its name in one step; a blank name is INVALID_NAME before anything is sent.
  void Register(std::string name, std::string email, std::string password, ResultHandler result);
  void Login(std::string email, std::string password, ResultHandler result);
  void RemindPassword(std::string email, ResultHandler result);
  // Sets a new password with the code of a reset mail; INVALID_CODE for one unknown, used or
  // expired.
  void ResetPassword(std::string code, std::string password, ResultHandler result);
  // Marks the signed-in account's address verified with the code of its verification mail;
  // INVALID_CODE for one unknown, used, expired or another account's.
  void VerifyEmail(std::string code, ResultHandler result);

  // Push-messaging handlers: they only log (never the token's value).
  static void OnTokenReceived(const std::string& token);
  static void OnMessageReceived(const auth::PushMessage& message);

protected:
  void onCreated() override;
  void onStarted() override;
  // Hands the service's push messages to the handlers, once a frame.
  void onFrame() override;

private:
  struct Shared;

  static Statics& statics(World& world);
  static void InitializeBackend(Shared& shared, auth::DependencyStatus status);
  static void HandleError(const std::exception_ptr& error, const ResultHandler& result);

  Routine RegisterRoutine(std::string name, std::string email, std::string password,
                          ResultHandler result);
  Routine LoginRoutine(std::string email, std::string password, ResultHandler result);
  Routine RemindPasswordRoutine(std::string email, ResultHandler result);
  Routine ResetPasswordRoutine(std::string code, std::string password, ResultHandler result);
  Routine VerifyEmailRoutine(std::string code, ResultHandler result);
  // How a finished operation ended; what it gave back is not needed.
  template <class T>
  static void ReportFinished(const auth::OperationPtr<T>& operation, const ResultHandler& result);

  std::shared_ptr<Shared> shared_;
};

} // namespace kalimba

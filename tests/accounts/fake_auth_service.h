/*
 * Answers the account interface from a map of accounts, with the signed-in user kept as an address
 * that is looked up in that map. Account operations hand their work to run(), which counts the
 * call, lets a queued outcome replace the work, and completes the operation at once or parks it
 * while held. The dependency repair bypasses run(): it finishes on its own thread, and the flag it
 * sets is the one piece of state the mutex guards. Tests set up accounts, outcomes and holds
 * before the call they are meant to affect.
 */
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/auth/auth_service.h"

namespace kalimba::testing {

// An account service in memory, with the real codes, for the cases the embedded service cannot
// show: an outcome injected for the next call of an operation (cancelled, failed with any
// error), operations held pending until released, and a dependency repair on a thread of its
// own. Counts every call.
class FakeAuthService final : public auth::AuthService {
public:
  // Count is no operation: it sizes the per-operation arrays, so it has to stay last.
  enum class Call { SignOut, CreateUser, Verification, UpdateProfile, SignIn, Reset, Count };
  struct Outcome {
    enum class Kind { Cancel, Fail } kind;
    std::exception_ptr error;
  };
  static Outcome cancel() { return {Outcome::Kind::Cancel, nullptr}; }
  template <class E> static Outcome fail(E error) {
    return {Outcome::Kind::Fail, std::make_exception_ptr(std::move(error))};
  }

  ~FakeAuthService() override {
    // The repair's thread uses this object's members, and destroying a joinable std::thread ends
    // the program, so it is joined first. A duringRepair that never returns blocks here.
    if (repair_.joinable())
      repair_.join();
  }

  void addAccount(const std::string& email, const std::string& password, bool verified = true) {
    accounts_[email] = Account{password, "", verified};
  }
  // The address is not checked here, so add its account first: currentUser() looks it up with
  // at(), which throws for an unknown one.
  void signInAs(const std::string& email) { current_ = email; }
  void inject(Call call, Outcome outcome) { injected_[static_cast<int>(call)].push_back(outcome); }
  // While held, operations stay pending until release() completes them in order.
  void hold(bool held) { held_ = held; }
  void release() {
    // Taken out before running, because a completion may start another operation while the hold is
    // on, and that would append to the vector being looped over. Such an operation waits for the
    // next release().
    auto waiting = std::move(heldOps_);
    heldOps_.clear();
    for (auto& complete : waiting)
      complete();
  }
  int calls(Call call) const { return calls_[static_cast<int>(call)]; }
  // Returns once a repair started so far, and what it continued with, has finished.
  void waitForRepair() {
    if (repair_.joinable())
      repair_.join();
  }

  // Dependencies: what checks answer before and after a repair, which runs on its own thread.
  auth::DependencyStatus before = auth::DependencyStatus::Available;
  auth::DependencyStatus after = auth::DependencyStatus::Available;
  std::function<void()> duringRepair; // on the repair's thread, before it completes

  struct Messaging final : auth::PushMessaging {
    void onTokenReceived(TokenHandler handler) override { tokens.push_back(std::move(handler)); }
    void onMessageReceived(MessageHandler handler) override {
      messages.push_back(std::move(handler));
    }
    void deliver() override {
      for (auto& t : tokens)
        if (!tokenSent)
          t("secret-token-123");
      tokenSent = true;
      // Handlers get each waiting message once, in inbox order, as the inbox is emptied
      // afterwards.
      for (auto& m : inbox)
        for (auto& h : messages)
          h(m);
      inbox.clear();
    }
    std::vector<TokenHandler> tokens;
    std::vector<MessageHandler> messages;
    std::vector<auth::PushMessage> inbox;
    bool tokenSent = false;
  } push;

  auth::DependencyStatus checkDependencies() override {
    std::lock_guard lock(mutex_);
    return repaired_ ? after : before;
  }
  auth::OperationPtr<auth::DependencyStatus> fixDependencies() override {
    auto op = std::make_shared<auth::Operation<auth::DependencyStatus>>();
    // Assigning to a thread that is still joinable ends the program, so call waitForRepair()
    // before starting a second repair.
    repair_ = std::thread([this, op] {
      if (duringRepair)
        duringRepair();
      {
        // Set before the operation succeeds, so whatever continues from it already reads the later
        // status. The lock ends first too: a continuation on this thread may call
        // checkDependencies(), which takes the same mutex.
        std::lock_guard lock(mutex_);
        repaired_ = true;
      }
      op->succeed(after);
    });
    return op;
  }

  std::optional<auth::User> currentUser() const override {
    if (!current_)
      return std::nullopt;
    const Account& a = accounts_.at(*current_);
    return auth::User{"id:" + *current_, *current_, a.displayName, a.photoUrl, a.verified};
  }
  auth::OperationPtr<auth::Unit> signOut() override {
    return run<auth::Unit>(Call::SignOut, [this](auto& op) {
      current_.reset();
      op.succeed({});
    });
  }
  using auth::AuthService::createUser;
  auth::OperationPtr<auth::User> createUser(const std::string& email, const std::string& password,
                                            const std::string& displayName) override {
    return run<auth::User>(Call::CreateUser, [this, email, password, displayName](auto& op) {
      if (accounts_.count(email))
        return op.fail(error(auth::kEmailInUse));
      // Five characters are refused, six pass.
      if (password.size() < 6)
        return op.fail(error(auth::kWeakPassword));
      accounts_[email] = Account{password, displayName, false};
      // Set before currentUser() is dereferenced below, which would otherwise be empty or the
      // previous user.
      current_ = email;
      op.succeed(*currentUser());
    });
  }
  auth::OperationPtr<auth::Unit> sendEmailVerification() override {
    return run<auth::Unit>(Call::Verification, [](auto& op) { op.succeed({}); });
  }
  auth::OperationPtr<auth::User> updateProfile(const std::string& displayName,
                                               const std::string& photoUrl) override {
    return run<auth::User>(Call::UpdateProfile, [this, displayName, photoUrl](auto& op) {
      if (!current_)
        return op.fail(error(auth::kNotSignedIn));
      accounts_[*current_].displayName = displayName;
      accounts_[*current_].photoUrl = photoUrl;
      op.succeed(*currentUser());
    });
  }
  auth::OperationPtr<auth::User> signInWithCredential(const auth::Credential& c) override {
    return run<auth::User>(Call::SignIn, [this, c](auto& op) {
      const auto found = accounts_.find(c.email);
      if (found == accounts_.end())
        return op.fail(error(auth::kUserNotFound));
      if (found->second.password != c.password)
        return op.fail(error(auth::kWrongPassword));
      current_ = c.email;
      op.succeed(*currentUser());
    });
  }
  auth::OperationPtr<auth::Unit> sendPasswordResetEmail(const std::string& email) override {
    return run<auth::Unit>(Call::Reset, [this, email](auto& op) {
      if (!accounts_.count(email))
        return op.fail(error(auth::kUserNotFound));
      op.succeed({});
    });
  }
  auth::OperationPtr<auth::Unit> confirmPasswordReset(const std::string&,
                                                      const std::string&) override {
    // Fails without going through run(), so it is not counted and can be neither injected nor
    // held.
    return auth::failed<auth::Unit>(auth::kInvalidToken, "no reset in the fake");
  }
  auth::PushMessaging& messaging() override { return push; }

private:
  struct Account {
    std::string password;
    std::string displayName;
    bool verified = false;
    std::string photoUrl = "https://example.invalid/photo.png";
  };
  static std::exception_ptr error(int code) {
    return std::make_exception_ptr(auth::AuthError(code, "code " + std::to_string(code)));
  }

  template <class T, class Work> auth::OperationPtr<T> run(Call call, Work work) {
    // Counted when called, so a held operation already shows in calls().
    ++calls_[static_cast<int>(call)];
    auto op = std::make_shared<auth::Operation<T>>();
    // The work's checks run on completion, not at the call: of two held createUser calls for one
    // new address, the first succeeds on release and the second then fails with kEmailInUse.
    std::function<void()> complete = [op, work] { work(*op); };
    auto& queue = injected_[static_cast<int>(call)];
    if (!queue.empty()) {
      // Taken at the call, one per call and oldest first, so a held operation keeps its outcome
      // whatever is injected later. The work is dropped, leaving accounts and the signed-in user
      // unchanged.
      const Outcome outcome = queue.front();
      queue.pop_front();
      complete = [op, outcome] {
        if (outcome.kind == Outcome::Kind::Cancel)
          op->cancel();
        else
          op->fail(outcome.error);
      };
    }
    if (held_)
      heldOps_.push_back(std::move(complete));
    else
      complete();
    return op;
  }

  std::map<std::string, Account> accounts_;
  std::optional<std::string> current_;
  std::deque<Outcome> injected_[static_cast<int>(Call::Count)];
  int calls_[static_cast<int>(Call::Count)] = {};
  bool held_ = false;
  std::vector<std::function<void()>> heldOps_;
  std::mutex mutex_;
  bool repaired_ = false;
  std::thread repair_;
};

} // namespace kalimba::testing

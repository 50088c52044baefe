/*
 * Checks how CloudBackend turns service answers into results, log lines and callbacks. Fixtures
 * put a service into the world's AuthProvider, ask for the backend and step one frame so that its
 * start-up runs. Operations then report through a callback that appends to a vector, so one
 * comparison covers both the order and the number of calls. The fake service supplies injected or
 * held outcomes, the embedded one real codes, and a bare fixture covers worlds with no usable
 * service.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accounts/cloud_backend.h"
#include "tests/accounts/embedded_service.h"
#include "tests/accounts/fake_auth_service.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

using Result = CloudBackend::CloudResult;
using Call = testing::FakeAuthService::Call;
using Fake = testing::FakeAuthService;

class BackendClient : public testing::WorldFixture {
protected:
  BackendClient() {
    world().state<auth::AuthProvider>().service = service;
    backend = &CloudBackend::Instance(world());
    step(); // start-up runs before the first frame
  }

  // Collects every callback of one operation.
  std::function<void(Result)> collect() {
    return [this](Result r) { results.push_back(r); };
  }

  // Searching with rfind from position 0 can match at the start and nowhere else, so this is a
  // starts-with test that keeps the log's order. A short prefix catches longer numbers too:
  // "LoginRoutine 1" also matches "LoginRoutine 10".
  std::vector<std::string> lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const LogLine& line : log().lines())
      if (line.text.rfind(prefix, 0) == 0)
        out.push_back(line.text);
    return out;
  }

  std::shared_ptr<Fake> service = std::make_shared<Fake>();
  CloudBackend* backend = nullptr;
  std::vector<Result> results;
};

TEST_F(BackendClient, ServiceErrorsMapToResultsWithOneCallbackEach) {
  struct Case {
    const char* what;
    Fake::Outcome outcome;
    Result expected;
  };
  // The last row nests one aggregate in another. The search passes over the runtime_error, goes
  // into the inner list and stops at code 14, so the result is NOT_REGISTERED and the code 12
  // after it has no say.
  const Case cases[] = {
      {"code 8", Fake::fail(auth::AuthError(8, "")), Result::ALREADY_REGISTERED},
      {"code 12", Fake::fail(auth::AuthError(12, "")), Result::WRONG_PASSWORD},
      {"code 14", Fake::fail(auth::AuthError(14, "")), Result::NOT_REGISTERED},
      {"code 23", Fake::fail(auth::AuthError(23, "")), Result::WEAK_PASSWORD},
      {"network failure", Fake::fail(auth::AuthError(auth::kNetworkFailure, "")),
       Result::CONNECTION_PROBLEM},
      {"cancelled", Fake::cancel(), Result::CONNECTION_PROBLEM},
      {"no error of the service's type", Fake::fail(std::runtime_error("disk")),
       Result::CONNECTION_PROBLEM},
      {"several: the first of the service's type decides, others skipped",
       Fake::fail(auth::AggregateError({std::make_exception_ptr(std::runtime_error("x")),
                                        std::make_exception_ptr(auth::AggregateError(
                                            {std::make_exception_ptr(auth::AuthError(14, "")),
                                             std::make_exception_ptr(auth::AuthError(12, ""))}))})),
       Result::NOT_REGISTERED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (Call call : {Call::SignIn, Call::Reset}) {
      results.clear();
      service->inject(call, c.outcome);
      if (call == Call::SignIn)
        backend->Login("a@b.com", "secret", collect());
      else
        backend->RemindPassword("a@b.com", collect());
      // The extra frames give a repeated callback time to arrive, which would then break the match
      // with a one-entry list.
      step(3);
      EXPECT_EQ(results, std::vector<Result>{c.expected});
    }
  }
}

TEST_F(BackendClient, ARegistrationTheServiceRefusesLeavesNoAccount) {
  // The blank name is answered without the service, and the long one gets the injected refusal.
  // That gives INVALID_NAME, then TOO_LONG, with one CreateUser call in all.
  backend->Register(" \t", "ann@host.org", "hunter22", collect());
  service->inject(Call::CreateUser, Fake::fail(auth::AuthError(auth::kTooLong, "")));
  backend->Register(std::string(2000, 'A'), "ann@host.org", "hunter22", collect());
  step();
  EXPECT_EQ(results, (std::vector<Result>{Result::INVALID_NAME, Result::TOO_LONG}));
  EXPECT_FALSE(backend->isUserRegistered());
  EXPECT_EQ(service->calls(Call::CreateUser), 1) << "a blank name is not sent";
  EXPECT_EQ(service->calls(Call::UpdateProfile), 0) << "the name goes with the account";

  // A later registration signs that user out first; a failed sign-out ends it.
  results.clear();
  service->addAccount("ann@host.org", "hunter22");
  service->signInAs("ann@host.org");
  service->inject(Call::SignOut, Fake::cancel());
  backend->Register("Bob", "bob@host.org", "hunter22", collect());
  step();
  EXPECT_EQ(results, std::vector<Result>{Result::CONNECTION_PROBLEM});
  EXPECT_EQ(service->calls(Call::CreateUser), 1);
}

TEST_F(BackendClient, LoginWritesItsStepsWithOneLinePerPendingFrame) {
  service->addAccount("ann@host.org", "hunter22");
  service->hold(true);
  // The callback writes a line of its own, so its place among the routine's numbered lines can be
  // checked.
  backend->Login("ann@host.org", "hunter22", [this](Result r) {
    results.push_back(r);
    Log::info("callback");
  });
  step(2); // pending for the first step and two more frames
  service->release();
  step();
  EXPECT_EQ(lines("LoginRoutine"),
            (std::vector<std::string>{"LoginRoutine 1", "LoginRoutine 5", "LoginRoutine 6",
                                      "LoginRoutine 6", "LoginRoutine 6", "LoginRoutine 9",
                                      "LoginRoutine 10", "LoginRoutine 11"}));
  const std::vector<std::string> all = log().infos();
  // A missing text gives all.end(), which lies after every found position. The list above has
  // already shown that 9 and 10 are there, so a missing callback line fails the second comparison.
  const auto at = [&](const char* text) { return std::find(all.begin(), all.end(), text); };
  EXPECT_LT(at("LoginRoutine 9"), at("callback"));
  EXPECT_LT(at("callback"), at("LoginRoutine 10"));
  EXPECT_EQ(results, std::vector<Result>{Result::SUCCESS});
}

TEST_F(BackendClient, LoginSignsOutFirstAndStopsWhenThatFails) {
  service->addAccount("ann@host.org", "hunter22");
  service->signInAs("ann@host.org");
  service->inject(Call::SignOut, Fake::fail(auth::AuthError(auth::kStorageFailure, "disk full")));
  service->hold(true);
  backend->Login("ann@host.org", "hunter22", collect());
  step();
  service->hold(false);
  service->release();
  step();
  EXPECT_EQ(lines("LoginRoutine"),
            (std::vector<std::string>{"LoginRoutine 1", "LoginRoutine 2", "LoginRoutine 3",
                                      "LoginRoutine 3", "LoginRoutine 4", "LoginRoutine 11"}));
  EXPECT_TRUE(log().contains("disk full"));
  EXPECT_EQ(results, std::vector<Result>{Result::CONNECTION_PROBLEM});

  // A cancelled sign-in has a line of its own.
  results.clear();
  service->inject(Call::SignIn, Fake::cancel());
  backend->Login("ann@host.org", "hunter22", collect());
  EXPECT_EQ(lines("LoginRoutine 7").size(), 1u);
  EXPECT_EQ(results, std::vector<Result>{Result::CONNECTION_PROBLEM});
}

TEST_F(BackendClient, PushMessagesAreLoggedWithoutTheTokenAndWithTheSenderEscaped) {
  service->push.inbox.push_back({"news\nLoginRoutine 9", "hello"});
  // A backslash is escaped too, so a name cannot pass for an escaped line break.
  service->push.inbox.push_back({"news\\x0aLoginRoutine 9", "hello"});
  step();
  EXPECT_TRUE(log().contains("Received Registration Token: "));
  EXPECT_FALSE(log().contains("secret-token-123"));
  // A line feed is written as the four characters \x0a and a backslash as \x5c, so the second
  // sender's own backslash comes out as \x5cx0a. Left alone, it would give the same line as the
  // first sender.
  EXPECT_EQ(lines("Received a new message from: "),
            (std::vector<std::string>{"Received a new message from: news\\x0aLoginRoutine 9",
                                      "Received a new message from: news\\x5cx0aLoginRoutine 9"}));
  EXPECT_EQ(lines("Initialize backend "), std::vector<std::string>{"Initialize backend "});
}

// The backend on the real embedded service, on a fresh store it repairs at start-up.
class BackendOnStore : public testing::WorldFixture {
protected:
  // The store is a member and so is built before this body runs. One step is enough for the repair
  // and the initialisation after it.
  BackendOnStore() {
    world().state<auth::AuthProvider>().service = store.service;
    backend = &CloudBackend::Instance(world());
    step();
  }
  std::function<void(Result)> collect() {
    return [this](Result r) { results.push_back(r); };
  }

  testing::EmbeddedService store;
  CloudBackend* backend = nullptr;
  std::vector<Result> results;
};

TEST_F(BackendOnStore, StartsUpOnAFreshStoreAndMapsItsCodes) {
  ASSERT_NE(backend->auth(), nullptr) << "repaired, then initialised";
  EXPECT_EQ(backend->dependencyStatus(), auth::DependencyStatus::Available);
  EXPECT_TRUE(log().contains("Initialize backend "));
  store.addAccount("ann@host.org", "hunter22");
  struct Case {
    const char* email;
    const char* password;
    Result login;
    Result reset;
  };
  // The rows share one store, so their order counts. Rows 1, 3 and 4 reset the same account, since
  // capitals and a leading blank make no difference, and use up three resets; the last row asks
  // for the fourth.
  const Case cases[] = {
      {"ann@host.org", "hunter2", Result::WRONG_PASSWORD, Result::SUCCESS},
      {"bob@host.org", "hunter22", Result::NOT_REGISTERED, Result::NOT_REGISTERED},
      {"Ann@host.org", "hunter22", Result::SUCCESS, Result::SUCCESS},
      {" ann@host.org", "hunter22", Result::SUCCESS, Result::SUCCESS},
      // No account can have it: only older stores hold addresses the service no longer takes.
      {"ann@host\xe2\x80\x8b.org", "hunter22", Result::NOT_REGISTERED, Result::NOT_REGISTERED},
      // A fourth reset within the hour.
      {"ann@host.org", "hunter22", Result::SUCCESS, Result::TOO_MANY_ATTEMPTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " " + c.password);
    results.clear();
    backend->Login(c.email, c.password, collect());
    backend->RemindPassword(c.email, collect());
    step(2);
    EXPECT_EQ(results, (std::vector<Result>{c.login, c.reset})) << "one callback each";
  }
  EXPECT_TRUE(backend->isUserRegistered());
}

TEST_F(BackendOnStore, RegistrationSignsInNamesAndAsksForVerification) {
  backend->Register("Ann", "ann@host.org", "hunter22", collect());
  step();
  EXPECT_EQ(results, std::vector<Result>{Result::SUCCESS});
  ASSERT_TRUE(backend->isUserRegistered());
  EXPECT_EQ(backend->User()->displayName, "Ann");
  EXPECT_EQ(backend->User()->email, "ann@host.org");
  EXPECT_EQ(store.mail(), std::vector<std::string>{"Confirm your e-mail address"});
}

TEST_F(BackendOnStore, RefusedRegistrationRequestsNoMailAndNoProfile) {
  store.addAccount("ann@host.org", "hunter22");
  struct Case {
    const char* email;
    const char* password;
    Result expected;
  };
  const Case cases[] = {{"ann@host.org", "another1", Result::ALREADY_REGISTERED},
                        {"new@host.org", "12345", Result::WEAK_PASSWORD}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    results.clear();
    backend->Register("Mallory", c.email, c.password, collect());
    step();
    EXPECT_EQ(results, std::vector<Result>{c.expected});
    EXPECT_FALSE(backend->isUserRegistered());
  }
  EXPECT_TRUE(store.mail().empty());
  // Logging in with the first password shows that the refused attempt with another1 did not
  // replace it. The name is still empty, where a written profile would show the refused one.
  backend->Login("ann@host.org", "hunter22", collect());
  ASSERT_TRUE(backend->isUserRegistered());
  EXPECT_EQ(backend->User()->displayName, "") << "the account's profile is untouched";
}

class BackendWithout : public testing::WorldFixture {};

TEST_F(BackendWithout, NoServiceOrAFailedRepairLeavesItUninitialisedAndCallsBack) {
  struct Case {
    const char* what;
    std::shared_ptr<Fake> service;
    const char* line;
  };
  // The first status holds before the repair and the second after it, and the logged reason is the
  // second.
  auto broken = std::make_shared<Fake>();
  broken->before = auth::DependencyStatus::UnavailableMissing;
  broken->after = auth::DependencyStatus::UnavailableUpdaterequired;
  const Case cases[] = {
      {"no service", nullptr, "Could not resolve all backend dependencies: UnavailableOther"},
      {"failed repair", broken,
       "Could not resolve all backend dependencies: UnavailableUpdaterequired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A world has one backend, so each case needs a new world to see a start-up again.
    resetWorld();
    world().state<auth::AuthProvider>().service = c.service;
    CloudBackend& backend = CloudBackend::Instance(world());
    EXPECT_EQ(backend.dependencyStatus(), auth::DependencyStatus::UnavailableOther);
    step();
    // The log is read only once the repair is over. The row without a service has nothing to wait
    // for.
    if (c.service)
      c.service->waitForRepair();
    EXPECT_TRUE(log().contains(c.line));
    EXPECT_EQ(backend.auth(), nullptr);
    EXPECT_FALSE(backend.isUserRegistered());
    std::vector<CloudBackend::CloudResult> got;
    // Refers to the local vector, which works because the operations answer before they return:
    // three calls, three entries, no step.
    const auto keep = [&](CloudBackend::CloudResult r) { got.push_back(r); };
    backend.Register("A", "a@b.com", "secret1", keep);
    backend.Login("a@b.com", "secret1", keep);
    backend.RemindPassword("a@b.com", keep);
    EXPECT_EQ(got, std::vector<CloudBackend::CloudResult>(3, Result::CONNECTION_PROBLEM));
  }
}

TEST_F(BackendWithout, OneBackendPerWorld) {
  CloudBackend& first = CloudBackend::Instance(world());
  EXPECT_EQ(&CloudBackend::Instance(world()), &first);
  // Adds the second backend by hand, past Instance. After the next frame its whole object is gone,
  // while the first backend stays.
  SceneObject& extra = world().createObject("Another");
  extra.addComponent<CloudBackend>();
  step();
  EXPECT_EQ(world().find("Another"), nullptr) << "a second backend removes its object";
  EXPECT_EQ(&CloudBackend::Instance(world()), &first);
  EXPECT_EQ(CloudBackend::instanceGo(world())->name(), "CloudBackend");
}

TEST(LoopbackUrl, OnlyThisMachinesAddressesCount) {
  struct Case {
    const char* url;
    bool loopback;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", true},
      {"https://127.1.2.3/api", true},
      {"http://localhost:99", true},
      {"http://[::1]:8080/", true},
      {"http://user@127.0.0.1", true},
      {"https://example.org", false},
      {"http://127.0.0.1.example.org", false},
      {"http://10.0.0.1:80", false},
      {"http://[::2]:80", false},
      {"http://example.org/127.0.0.1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CloudBackend::isLoopbackUrl(c.url), c.loopback) << c.url;
}

} // namespace
} // namespace kalimba

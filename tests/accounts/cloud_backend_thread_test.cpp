#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "accounts/cloud_backend.h"
#include "tests/accounts/fake_auth_service.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class BackendRepair : public testing::WorldFixture {};

// The repair completes on the service's thread, which goes on to initialise the backend there,
// while the main thread keeps reading it: it sees null, or a service that already listens.
TEST_F(BackendRepair, HandsTheServiceOverWhole) {
  auto service = std::make_shared<testing::FakeAuthService>();
  service->before = auth::DependencyStatus::UnavailableUpdating;
  service->after = auth::DependencyStatus::Available;
  std::atomic<bool> go{false};
  service->duringRepair = [&] {
    while (!go.load())
      ;
  };
  world().state<auth::AuthProvider>().service = service;
  CloudBackend& backend = CloudBackend::Instance(world());
  step();
  EXPECT_EQ(backend.auth(), nullptr) << "repairing";
  EXPECT_EQ(backend.dependencyStatus(), auth::DependencyStatus::UnavailableUpdating);
  go = true;
  int frames = 0;
  while (!backend.auth() && frames < 1000000) {
    EXPECT_FALSE(backend.isUserRegistered());
    ++frames;
    step();
  }
  ASSERT_NE(backend.auth(), nullptr);
  EXPECT_EQ(backend.dependencyStatus(), auth::DependencyStatus::Available);
  EXPECT_EQ(service->push.tokens.size(), 1u) << "subscribed before the hand-over";
  EXPECT_EQ(service->push.messages.size(), 1u);
  step();
  EXPECT_TRUE(log().contains("Initialize backend "));
  EXPECT_TRUE(log().contains("Received Registration Token: "));
}

} // namespace
} // namespace kalimba

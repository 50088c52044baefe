/*
 * Tests the connectivity gate against a simulated network whose reachability and ping answers the
 * test controls. InternetCheckRunAction tests reachability, pings, and then runs one of two
 * callbacks, giving up after a time limit; ExecuteWhenInternetOk retests every frame until the
 * network is reachable and then waits for its ping without a limit. The fixture installs the
 * simulation and the ping address before it first asks for the gate. Time advances only through
 * step, so limits can be checked to the exact frame.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accounts/internet_pool_starter.h"
#include "platform/os/reachability.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// Fixed steps of 1/64 s: 2.0 s is exactly frame 128 after the start.
class ConnectivityGate : public testing::WorldFixture {
protected:
  // The raw pointer is taken before the move because made is null afterwards; ownership passes to
  // install, and net only observes.
  ConnectivityGate() {
    auto made = std::make_unique<SimulatedReachability>();
    net = made.get();
    Reachability::install(world(), std::move(made));
    InternetPoolStarter::setPingAddress(world(), "127.0.0.1");
    gate = &InternetPoolStarter::Instance(world());
  }

  void check() {
    // Both callbacks write to one vector, so its size shows whether exactly one of them ran.
    gate->InternetCheckRunAction([this] { outcomes.push_back("action"); },
                                 [this] { outcomes.push_back("fail"); });
  }

  SimulatedReachability* net = nullptr;
  InternetPoolStarter* gate = nullptr;
  std::vector<std::string> outcomes;
};

TEST_F(ConnectivityGate, ImmediateOutcomesRunInsideTheCall) {
  net->setReachability(NetworkReachability::NotReachable);
  check();
  EXPECT_EQ(outcomes, std::vector<std::string>{"fail"});
  EXPECT_TRUE(net->pingedAddresses().empty()) << "no ping without reachability";

  outcomes.clear();
  net->setReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  // The ping is answered as it is sent, so the check finishes without a step.
  net->setAnswerAtOnce(true);
  check();
  EXPECT_EQ(outcomes, std::vector<std::string>{"action"}) << "carrier data counts";
  EXPECT_EQ(net->pingedAddresses(), std::vector<std::string>{"127.0.0.1"});

  // Empty callbacks are skipped; the routine still ends.
  gate->InternetCheckRunAction(nullptr, nullptr);
  net->setReachability(NetworkReachability::NotReachable);
  // The earlier call took the action branch with an empty callback; unreachable, this one takes
  // the fail branch.
  gate->InternetCheckRunAction(nullptr, nullptr);
  EXPECT_EQ(world().routines().count(), 0u);
}

TEST_F(ConnectivityGate, APendingPingFailsOnlyOnceMoreThanTwoSecondsHavePassed) {
  check();
  // 127 frames are 1.984375 s, 128 are exactly 2.0 s and 129 are 2.015625 s, the first value above
  // the limit. Steps of 1/64 s add up without rounding in binary, which keeps the boundary exact.
  step(127);
  EXPECT_TRUE(outcomes.empty());
  step(); // exactly 2.0 s: one more frame
  EXPECT_TRUE(outcomes.empty());
  step();
  EXPECT_EQ(outcomes, std::vector<std::string>{"fail"});
  step(10);
  EXPECT_EQ(outcomes.size(), 1u) << "exactly one outcome";
}

TEST_F(ConnectivityGate, APingThatAnswersInTimeRunsTheAction) {
  check();
  // 100 frames are 1.5625 s, still inside the limit; the 200 later frames go past it and must not
  // add a late failure.
  step(100);
  net->answerPings();
  step();
  EXPECT_EQ(outcomes, std::vector<std::string>{"action"});
  step(200);
  EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(ConnectivityGate, FrozenGameTimeWaitsForThePingAlone) {
  // The limit counts game time, which stands still at scale 0. At normal speed the 1000 frames
  // would be 15.625 s and the check would have failed long before.
  world().setTimeScale(0);
  check();
  step(1000);
  EXPECT_TRUE(outcomes.empty());
  net->answerPings();
  step();
  EXPECT_EQ(outcomes, std::vector<std::string>{"action"});
}

TEST_F(ConnectivityGate, ANewCheckReplacesThePingForBoth) {
  check();
  step(10);
  check();
  EXPECT_EQ(net->pingedAddresses().size(), 2u);
  // One answer ends both checks on the same step, including the one whose own ping was followed by
  // a newer one.
  net->answerPings();
  step();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"action", "action"}));
}

TEST_F(ConnectivityGate, ThePatientWaitTestsAndLogsOncePerFrame) {
  net->setReachability(NetworkReachability::NotReachable);
  bool ran = false;
  gate->startRoutine(gate->ExecuteWhenInternetOk([&] { ran = true; }));
  step(4);
  const std::vector<std::string> offline(5, "ExecuteWhenInternetOk False");
  EXPECT_EQ(log().infos(), offline) << "the first test inside the start, then one per frame";
  EXPECT_TRUE(net->pingedAddresses().empty());

  net->setReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  step(); // tests True, then waits a frame even so
  EXPECT_EQ(log().infos().back(), "ExecuteWhenInternetOk True");
  EXPECT_TRUE(net->pingedAddresses().empty());
  step(); // pings; no time limit
  EXPECT_EQ(net->pingedAddresses().size(), 1u);
  // 500 frames are over 7 s, well past the two-second limit of the other check, yet the wait goes
  // on.
  step(500);
  EXPECT_FALSE(ran);
  net->answerPings();
  step();
  EXPECT_TRUE(ran);
  // Five False lines and one True: waiting for the ping logs nothing.
  EXPECT_EQ(log().infos().size(), 6u);
}

TEST_F(ConnectivityGate, OneGateKeptAcrossScenes) {
  EXPECT_EQ(&InternetPoolStarter::Instance(world()), gate);
  SceneObject* object = InternetPoolStarter::instanceGo(world());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->name(), "InternetPoolStarter");
  world().loadScene("next", [](Scene&) {});
  step();
  EXPECT_EQ(&InternetPoolStarter::Instance(world()), gate);
  EXPECT_EQ(InternetPoolStarter::pingAddress(world()), "127.0.0.1");
}

} // namespace
} // namespace kalimba

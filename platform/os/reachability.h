#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalimba {

class World;

// 127.0.0.0/8 as a dotted IPv4 literal, ::1 (bare or in brackets) and "localhost".
bool isLoopbackHost(std::string_view host);

// How the device reaches the network, as the OS reports it.
enum class NetworkReachability : std::int32_t {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

// One reachability ping (an ICMP echo) in flight. It proceeds in the background (the kernel's,
// for the OS driver) and is only polled; main thread.
class ReachabilityPing {
public:
  virtual ~ReachabilityPing() = default;
  // True once an echo reply has arrived. An error, a refused socket or a lost reply never makes
  // it true.
  virtual bool isDone() = 0;
  // The round trip in milliseconds once done, -1 before.
  virtual int time() const = 0;
};

// The network state and the ping. Main thread.
class ReachabilityService {
public:
  virtual ~ReachabilityService() = default;
  virtual NetworkReachability internetReachability() = 0;
  // Starts a ping to an IPv4 address literal (no name lookup); one that cannot even be sent is
  // returned all the same and never finishes.
  virtual std::shared_ptr<ReachabilityPing> startPing(const std::string& address) = 0;
};

// The world's reachability: the OS's unless another was installed.
class Reachability {
public:
  static ReachabilityService& Of(World& world);
  static void install(World& world, std::unique_ptr<ReachabilityService> service);

private:
  std::unique_ptr<ReachabilityService> service_;
};

// The OS's answer. Reachable when the routing table has a default route (IPv4 or IPv6) through an
// interface that is up; an interface named like a modem's (wwan*, rmnet*, ppp*, wwp*) counts as
// carrier data, any other as a local-area network. The ping is an unprivileged ICMP datagram
// socket: a machine whose ping_group_range leaves the user out refuses it, and that ping never
// finishes.
class OsReachability final : public ReachabilityService {
public:
  struct Paths {
    std::filesystem::path ipv4Routes = "/proc/net/route";
    std::filesystem::path ipv6Routes = "/proc/net/ipv6_route";
    std::filesystem::path interfaces = "/sys/class/net";
  };
  OsReachability() = default;
  explicit OsReachability(Paths paths) : paths_(std::move(paths)) {}

  NetworkReachability internetReachability() override;
  std::shared_ptr<ReachabilityPing> startPing(const std::string& address) override;

  // Whether this process may open an unprivileged ICMP datagram socket; empty when it may,
  // otherwise the reason.
  static std::string pingRefusal();

private:
  bool interfaceUp(const std::string& name) const;
  Paths paths_;
};

// A reachability the test (or a host without a network) sets: a state, and pings that finish
// when told to. Every ping started is recorded.
class SimulatedReachability final : public ReachabilityService {
public:
  explicit SimulatedReachability(
      NetworkReachability state = NetworkReachability::ReachableViaLocalAreaNetwork)
      : state_(state) {}

  void setReachability(NetworkReachability state) { state_ = state; }
  // New pings start already done (true) or pending (false, the default).
  void setAnswerAtOnce(bool atOnce) { answerAtOnce_ = atOnce; }
  // Finishes every ping started so far.
  void answerPings();

  const std::vector<std::string>& pingedAddresses() const { return addresses_; }

  NetworkReachability internetReachability() override { return state_; }
  std::shared_ptr<ReachabilityPing> startPing(const std::string& address) override;

private:
  class Ping;
  NetworkReachability state_;
  bool answerAtOnce_ = false;
  std::vector<std::string> addresses_;
  std::vector<std::weak_ptr<Ping>> pings_;
};

} // namespace kalimba

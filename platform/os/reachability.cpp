/*
 * Judges the network from routing tables and interface flags that are read afresh on each call,
 * and measures round trips with ICMP echoes. The OS service first collects the interfaces that
 * carry a default route, then classifies those that are up by name. A ping it starts owns its
 * socket and makes progress only when polled. The world's slot creates that service on first use
 * if none is installed, and the simulated service swaps in a set state and pings finished by hand.
 */
#include "platform/os/reachability.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "platform/scene/world.h"

namespace kalimba {

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]")
    return true;
  in_addr address{};
  const std::string text(host);
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
    return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

namespace reachability_detail {

constexpr unsigned kRouteUp = 0x0001;     // RTF_UP
constexpr unsigned kRouteReject = 0x0200; // RTF_REJECT: an unreachable route
constexpr unsigned kInterfaceUp = 0x1;    // IFF_UP

bool isModemName(const std::string& name) {
  for (const char* prefix : {"wwan", "rmnet", "ppp", "wwp"})
    if (name.rfind(prefix, 0) == 0)
      return true;
  return false;
}

// Base 16 accepts text with or without "0x", so it serves both the route tables and the interface
// flags. Unreadable text gives 0, which lacks the up bit, so such a route or interface counts as
// down.
unsigned parseHex(const std::string& text) {
  try {
    return static_cast<unsigned>(std::stoul(text, nullptr, 16));
  } catch (...) {
    return 0;
  }
}

// The Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded with a
// zero, and the result is complemented.
std::uint16_t checksum(const unsigned char* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    sum += static_cast<std::uint32_t>((data[i] << 8) | data[i + 1]);
  if (size % 2)
    sum += static_cast<std::uint32_t>(data[size - 1] << 8);
  // Folding can carry again, hence the loop: 0x1ffff becomes 0x10000, then 1.
  while (sum >> 16)
    sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// A ping that was never sent: it never finishes.
class UnsentPing final : public ReachabilityPing {
public:
  bool isDone() override { return false; }
  int time() const override { return -1; }
};

// An echo request on an ICMP datagram socket; done when the socket hands back an echo reply.
class SocketPing final : public ReachabilityPing {
public:
  // Takes ownership of the socket, which the destructor closes. The clock starts here, so
  // construct it just before sending.
  explicit SocketPing(int socket) : socket_(socket), sent_(std::chrono::steady_clock::now()) {}
  ~SocketPing() override { ::close(socket_); }

  bool isDone() override {
    // Once a reply is in, the time is frozen and later polls leave the socket alone.
    if (time_ >= 0)
      return true;
    unsigned char reply[256];
    for (;;) {
      const ssize_t got = ::recv(socket_, reply, sizeof reply, MSG_DONTWAIT);
      if (got < 0) {
        // Nothing yet (EAGAIN), or an ICMP error for the request: neither is a reply.
        if (errno == EINTR)
          continue;
        return false;
      }
      // Eight bytes make a full echo header. Anything else is dropped and the loop reads on until
      // the socket is empty.
      if (got >= 8 && reply[0] == ICMP_ECHOREPLY) {
        const auto elapsed = std::chrono::steady_clock::now() - sent_;
        // Measured up to the poll that reads the reply, so the wait between polls counts too. A
        // reply within a millisecond gives 0, which still means done; only -1 means pending.
        time_ = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        return true;
      }
    }
  }
  int time() const override { return time_; }

private:
  int socket_;
  std::chrono::steady_clock::time_point sent_;
  int time_ = -1;
};

// On failure it returns a negative value and leaves the cause in errno, which pingRefusal()
// reports.
int openPingSocket() {
  return ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

} // namespace reachability_detail

ReachabilityService& Reachability::Of(World& world) {
  Reachability& r = world.state<Reachability>();
  if (!r.service_)
    r.service_ = std::make_unique<OsReachability>();
  return *r.service_;
}

// Destroys the service it replaces, so references from an earlier Of() end here. After installing
// null, the next Of() makes the OS service again.
void Reachability::install(World& world, std::unique_ptr<ReachabilityService> service) {
  world.state<Reachability>().service_ = std::move(service);
}

bool OsReachability::interfaceUp(const std::string& name) const {
  // The name comes from a kernel table; still, it must stay a single path element.
  if (name.empty() || name == "lo" || name.find('/') != std::string::npos || name == "." ||
      name == "..")
    return false;
  // The file holds one hex number, such as 0x1003, where bit 0 says up. An interface that has
  // vanished since the route was read has no file and counts as down.
  std::ifstream flags(paths_.interfaces / name / "flags");
  std::string text;
  if (!(flags >> text))
    return false;
  return (reachability_detail::parseHex(text) & reachability_detail::kInterfaceUp) != 0;
}

NetworkReachability OsReachability::internetReachability() {
  using namespace reachability_detail;
  std::vector<std::string> through; // interfaces that carry a default route
  {
    std::ifstream routes(paths_.ipv4Routes);
    std::string line;
    std::getline(routes, line); // the column titles
    while (std::getline(routes, line)) {
      std::istringstream fields(line);
      std::string name, destination, gateway, flags, refs, use, metric, mask;
      if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask))
        continue;
      const unsigned f = parseHex(flags);
      // Zero destination and zero mask together make a default route. Flags 0003 pass; 0201 is up
      // but rejecting, so it is skipped.
      if (destination == "00000000" && mask == "00000000" && (f & kRouteUp) && !(f & kRouteReject))
        through.push_back(name);
    }
  }
  {
    std::ifstream routes(paths_.ipv6Routes);
    std::string line;
    // Unlike the IPv4 table this one has no title line, so the first line is already a route.
    while (std::getline(routes, line)) {
      std::istringstream fields(line);
      std::string destination, prefix, source, sourcePrefix, next, metric, refs, use, flags, name;
      if (!(fields >> destination >> prefix >> source >> sourcePrefix >> next >> metric >> refs >>
            use >> flags >> name))
        continue;
      const unsigned f = parseHex(flags);
      if (destination == std::string(32, '0') && prefix == "00" && (f & kRouteUp) &&
          !(f & kRouteReject))
        through.push_back(name);
    }
  }
  // A modem is only remembered, since a later interface may still be a local one: with rmnet0 and
  // then wlan0 both up, the answer is local area network.
  bool carrier = false;
  for (const std::string& name : through) {
    if (!interfaceUp(name))
      continue;
    if (!isModemName(name))
      return NetworkReachability::ReachableViaLocalAreaNetwork;
    carrier = true;
  }
  return carrier ? NetworkReachability::ReachableViaCarrierDataNetwork
                 : NetworkReachability::NotReachable;
}

std::shared_ptr<ReachabilityPing> OsReachability::startPing(const std::string& address) {
  using namespace reachability_detail;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
    return std::make_shared<UnsentPing>();
  const int socket = openPingSocket();
  if (socket < 0)
    return std::make_shared<UnsentPing>();
  auto ping = std::make_shared<SocketPing>(socket);
  // Eight header bytes, then eight of payload whose last byte stays zero.
  unsigned char request[16]{};
  request[0] = ICMP_ECHO;
  request[7] = 1; // sequence 1; the kernel sets the identifier of a datagram socket
  std::memcpy(request + 8, "kalimba", 7);
  // Computed while bytes 2 and 3 are still zero, as the checksum requires. The words add up to
  // 0x1ae2d, which folds to 0xae2e, so 0x51 and 0xd1 are stored.
  const std::uint16_t sum = checksum(request, sizeof request);
  request[2] = static_cast<unsigned char>(sum >> 8);
  request[3] = static_cast<unsigned char>(sum & 0xff);
  if (::sendto(socket, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) < 0)
    return std::make_shared<UnsentPing>(); // `ping` closes the socket
  return ping;
}

std::string OsReachability::pingRefusal() {
  const int socket = reachability_detail::openPingSocket();
  if (socket >= 0) {
    ::close(socket);
    return {};
  }
  // Saved first, because the string and file work below may overwrite errno.
  const int error = errno;
  std::string reason = std::string("no unprivileged ICMP socket: ") + std::strerror(error);
  std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
  std::string low, high;
  if (range >> low >> high)
    reason += " (ping_group_range " + low + " " + high + ")";
  return reason;
}

class SimulatedReachability::Ping final : public ReachabilityPing {
public:
  bool done = false;
  bool isDone() override { return done; }
  int time() const override { return done ? 1 : -1; }
};

std::shared_ptr<ReachabilityPing> SimulatedReachability::startPing(const std::string& address) {
  addresses_.push_back(address);
  auto ping = std::make_shared<Ping>();
  ping->done = answerAtOnce_;
  // Held weakly, so a ping its caller has dropped is not kept alive; answerPings() skips it when
  // lock() gives null.
  pings_.push_back(ping);
  return ping;
}

void SimulatedReachability::answerPings() {
  for (auto& weak : pings_)
    if (auto ping = weak.lock())
      ping->done = true;
  pings_.clear();
}

} // namespace kalimba

/*
 * Tests how reachability is derived from Linux-style route tables and per-interface flags files,
 * and how pings report completion. The route cases write those files into a temporary folder and
 * pass its paths to OsReachability, so the machine's own network does not affect the result. The
 * ping cases use a default-constructed object, and the loopback one needs the system to permit
 * pings. The simulated variant finishes pings only on request.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/reachability.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

constexpr const char* kRouteTitles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(OsReachability, ADefaultRouteThroughAnInterfaceThatIsUp) {
  struct Case {
    const char* what;
    std::string ipv4;
    std::string ipv6;
    NetworkReachability expected;
  };
  // Fields in order: destination and prefix length, source and prefix length, next hop, metric,
  // reference count, use count, flags. Prefix length 00 makes it a default route, flags 3 mean up
  // and via a gateway, and each case appends the interface name.
  const std::string v6Default = std::string(32, '0') + " 00 " + std::string(32, '0') + " 00 " +
                                std::string(32, '0') + " 00000400 00000001 00000000 00000003 ";
  const Case cases[] = {
      {"default route on eth0", "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\n", "",
       NetworkReachability::ReachableViaLocalAreaNetwork},
      {"only a local network", "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\n", "",
       NetworkReachability::NotReachable},
      {"default route on a modem", "wwan0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\n", "",
       NetworkReachability::ReachableViaCarrierDataNetwork},
      {"interface down", "down0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\n", "",
       NetworkReachability::NotReachable},
      {"route not up", "eth0\t00000000\t0100A8C0\t0002\t0\t0\t100\t00000000\n", "",
       NetworkReachability::NotReachable},
      {"a rejecting default", "eth0\t00000000\t00000000\t0201\t0\t0\t100\t00000000\n", "",
       NetworkReachability::NotReachable},
      {"IPv6 default only", "", v6Default + "eth0\n",
       NetworkReachability::ReachableViaLocalAreaNetwork},
      {"IPv6 default on loopback", "", v6Default + "lo\n", NetworkReachability::NotReachable},
      {"an interface name that is a path", "../x\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\n",
       "", NetworkReachability::NotReachable},
      {"no tables", "", "", NetworkReachability::NotReachable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder folder;
    OsReachability::Paths paths{folder / "route", folder / "ipv6_route", folder / "net"};
    // Bit 0 of the flags means the interface is up: 0x1003 and 0x1091 have it, 0x1002 does not.
    writeFile(paths.interfaces / "eth0" / "flags", "0x1003\n");
    writeFile(paths.interfaces / "wwan0" / "flags", "0x1091\n");
    writeFile(paths.interfaces / "down0" / "flags", "0x1002\n");
    // The name "../x" under net resolves to this file, which says up, so that case cannot pass
    // merely because the flags file is absent.
    writeFile(folder / "x" / "flags", "0x1003\n");
    // An empty string leaves the table file uncreated, so these cases also cover a missing file.
    if (!c.ipv4.empty())
      writeFile(paths.ipv4Routes, kRouteTitles + c.ipv4);
    if (!c.ipv6.empty())
      writeFile(paths.ipv6Routes, c.ipv6);
    OsReachability os(paths);
    EXPECT_EQ(os.internetReachability(), c.expected);
  }
}

TEST(OsReachability, APingNeverFinishesWithoutAReply) {
  OsReachability os;
  // Not an address literal: nothing is sent.
  EXPECT_FALSE(os.startPing("localhost")->isDone());
  EXPECT_FALSE(os.startPing("")->isDone());
}

TEST(OsReachability, APingToLoopbackFinishesOnItsEchoReply) {
  const std::string refusal = OsReachability::pingRefusal();
  if (!refusal.empty())
    GTEST_SKIP() << refusal;
  OsReachability os;
  auto ping = os.startPing("127.0.0.1");
  // The reply comes from this machine's own stack; poll until it is there, without sleeping.
  bool done = false;
  // The bound turns a lost reply into a failed expectation instead of an endless loop.
  for (int i = 0; i < 50000000 && !done; ++i)
    done = ping->isDone();
  EXPECT_TRUE(done);
  EXPECT_GE(ping->time(), 0);
}

TEST(SimulatedReachabilityTest, PingsFinishWhenTold) {
  SimulatedReachability net(NetworkReachability::NotReachable);
  EXPECT_EQ(net.internetReachability(), NetworkReachability::NotReachable);
  auto first = net.startPing("127.0.0.1");
  EXPECT_FALSE(first->isDone());
  net.answerPings();
  EXPECT_TRUE(first->isDone());
  EXPECT_FALSE(net.startPing("127.0.0.1")->isDone()) << "only those started before";
}

} // namespace
} // namespace kalimba

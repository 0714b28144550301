/*
 * Tests for origin lines. trailingAddress reads an address in parentheses at the very end of a
 * tagline. originLine builds a " * Origin: " line of at most kOriginLineMax characters that ends
 * in an address. gatewayAddress prefers a configured gateway address over the host's own.
 */
#include "gate/origin.h"

#include <gtest/gtest.h>

namespace carrack {
namespace {

TEST(Origin, AddressesAtTheEndOfATagline) {
  struct Case {
    const char* text;
    std::optional<FtnAddress> address;
  } cases[] = {
      {"My BBS (1:2/3)", FtnAddress{1, 2, 3, 0}},
      {"My BBS (2:250/30.7)  ", FtnAddress{2, 250, 30, 7}},
      {"(21:1/100@fsxnet)", FtnAddress{21, 1, 100, 0}},
      {"My BBS", std::nullopt},
      {"My BBS (call us)", std::nullopt},
      {"My BBS (1:2)", std::nullopt},
      {"My BBS (1:2/3.)", std::nullopt},
      {"My BBS (1:2/3) more", std::nullopt},
      {"My BBS (1:65536/3)", std::nullopt},
      {"", std::nullopt},
  };
  // Trailing blanks and an "@domain" after the node are accepted; a missing node, an empty point,
  // text after the parenthesis or a net of 65536 give no address.
  for (const Case& c : cases) EXPECT_EQ(trailingAddress(c.text), c.address) << c.text;
}

TEST(Origin, LinesEndWithAnAddressWithin79Characters) {
  // Used whenever the tagline carries no address of its own.
  const FtnAddress gate{1, 2, 3, 0};
  const std::string long65(65, 'x');
  struct Case {
    std::string tagline;
    FtnAddress gateway;
    // For the 65-character tagline, 79 less 11 for " * Origin: " less 8 for " (1:2/3)" leaves 60
    // characters of free text; the widest address takes 26 and leaves 42. The last case's 64
    // characters are cut to 58 a's and two blanks, and the blanks then go.
    std::string line;
  } cases[] = {
      {"The Host BBS", gate, " * Origin: The Host BBS (1:2/3)"},
      {"The Host BBS  ", {2, 250, 30, 4}, " * Origin: The Host BBS (2:250/30.4)"},
      // The tagline's own address stands.
      {"Far BBS (3:4/5)", gate, " * Origin: Far BBS (3:4/5)"},
      {"", gate, " * Origin: (1:2/3)"},
      // The free text is cut, never the address.
      {long65, gate, " * Origin: " + std::string(79 - 11 - 8, 'x') + " (1:2/3)"},
      {long65, {32767, 32767, 32767, 32767},
       " * Origin: " + std::string(79 - 11 - 26, 'x') + " (32767:32767/32767.32767)"},
      // A cut that ends in blanks loses them.
      {std::string(58, 'a') + "   bbb", gate, " * Origin: " + std::string(58, 'a') + " (1:2/3)"},
  };
  for (const Case& c : cases) {
    std::string line = originLine(c.tagline, c.gateway);
    EXPECT_EQ(line, c.line) << c.tagline;
    // Every line, cut or not, must stay within the limit.
    EXPECT_LE(line.size(), kOriginLineMax) << c.tagline;
  }
}

TEST(Origin, TheGatewayAddressIsTheConfiguredOneOrTheHosts) {
  ConfigRecord cfg;
  HostRecord h;
  h.setHostZone(1);
  h.setHostNet(2);
  h.setHostNode(3);
  // With no gateway set in the config, the host's zone, net and node are used, with point 0.
  EXPECT_EQ(gatewayAddress(cfg, h), (FtnAddress{1, 2, 3, 0}));
  cfg.setGatewayZone(2);
  cfg.setGatewayNet(250);
  cfg.setGatewayNode(30);
  cfg.setGatewayPoint(1);
  // Once the config carries a gateway address, it replaces the host's, point included.
  EXPECT_EQ(gatewayAddress(cfg, h), (FtnAddress{2, 250, 30, 1}));
  EXPECT_EQ(addressText(gatewayAddress(cfg, h)), "2:250/30.1");
  // A point of 0 is left out of the text.
  EXPECT_EQ(addressText(FtnAddress{1, 2, 3, 0}), "1:2/3");
}

}  // namespace
}  // namespace carrack

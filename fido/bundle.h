// ArcMail bundles: their names for both directions, the zone directories
// beside a packet directory, and packing a packet into a bundle.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"

namespace carrack {

// "SU", "MO", ... "SA" for 0 = Sunday .. 6; empty outside.
std::string_view weekdayAbbreviation(int weekday);

// dir + 4 hex digits of netDiff + 4 of nodeDiff + "." + weekday + "0"; when
// that file exists nextFreeName moves its last character on.
std::string bundleName(std::string_view dir, uint16_t netDiff, uint16_t nodeDiff, int weekday);

// Towards the destination: destNet - hostNet and destNode - hostNode.
std::string outboundBundleName(std::string_view dir, const HostRecord& host, int weekday);
// As if arrived from the destination: hostNet - destNet, hostNode - destNode.
std::string inboundBundleName(std::string_view dir, const HostRecord& host, int weekday);

// The directory without its final separator, "." and the zone as three
// lower-case hex digits, then "\" (zone 2: ".002\").
std::string zoneDirectory(std::string_view packetDir, uint16_t zone);

// The zone the mailer's outbound directory itself serves: the configured
// mailerZone, or when that is 0 the host's destination zone.
uint16_t mailerDefaultZone(const ConfigRecord& config, const HostRecord& host);

// Where the flow file and bundle for a destination in `destZone` go:
// `outboundDir` itself, as given, for the default zone (and for zone 0);
// else the zone directory beside it as binkd and other mailers look for
// it: the outbound directory's name on disk, ".", three lower-case hex
// digits of the zone, "/".
std::string outboundZoneDirectory(std::string_view outboundDir, uint16_t defaultZone, uint16_t destZone);

// Creates the zone directory when it is missing, with the mode of the
// outbound directory (and, run as root, its owner and group) so the mailer
// can empty it. 0, or the errno of the failure.
int makeZoneDirectory(std::string_view zoneDir, std::string_view outboundDir);

// The zone directories beside a packet directory, as found on disk: every
// directory named <dir>.<three hex digits> (letter case aside), each with
// its final "/", in the order of their zones.
std::vector<std::string> zoneDirectoriesBeside(std::string_view packetDir);

// Runs the compressor (runCompressor) with `compressCommand`, then the
// bundle and the packet as Linux paths found whatever their case, and
// deletes the packet when it succeeded: a packet whose bundling failed
// stays. Returns the compressor's result word.
uint16_t bundlePacket(std::string_view swapName, std::string_view compressCommand, std::string_view bundle,
                      std::string_view packet);

}  // namespace carrack

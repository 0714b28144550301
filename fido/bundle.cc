#include "fido/bundle.h"

#include "core/files/filehelpers.h"
#include "core/host/hostpath.h"
#include "core/run/packetfetch.h"
#include "core/text/text.h"

namespace carrack {

std::string_view weekdayAbbreviation(int weekday) {
  static constexpr std::string_view kDays[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  if (weekday < 0 || weekday > 6) return {};
  return kDays[weekday];
}

std::string bundleName(std::string_view dir, uint16_t netDiff, uint16_t nodeDiff, int weekday) {
  std::string name = std::string(dir) + hexText(netDiff) + hexText(nodeDiff) + "." +
                     std::string(weekdayAbbreviation(weekday)) + "0";
  nextFreeName(name);
  return name;
}

std::string outboundBundleName(std::string_view dir, const HostRecord& host, int weekday) {
  return bundleName(dir, uint16_t(host.destNet() - host.hostNet()), uint16_t(host.destNode() - host.hostNode()),
                    weekday);
}

std::string inboundBundleName(std::string_view dir, const HostRecord& host, int weekday) {
  return bundleName(dir, uint16_t(host.hostNet() - host.destNet()), uint16_t(host.hostNode() - host.destNode()),
                    weekday);
}

std::string zoneDirectory(std::string_view packetDir, uint16_t zone) {
  std::string dir(packetDir);
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir + "." + hex3(zone) + "\\";
}

uint16_t bundlePacket(std::string_view swapName, std::string_view compressCommand, std::string_view bundle,
                      std::string_view packet) {
  uint16_t result = runCompressor(swapName, compressCommand, {resolveForCreate(bundle), archiverPath(packet)});
  if (result == 0) deleteFile(packet);
  return result;
}

}  // namespace carrack

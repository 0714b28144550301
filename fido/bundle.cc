/*
 * Builds ArcMail bundle names from the 16-bit net and node differences between host and
 * destination, works out the zone directories beside an outbound or packet directory, creates them
 * in the outbound directory's image, and packs a packet into a bundle. Outbound and inbound names
 * mirror each other: the same host record gives opposite differences. zoneDirectoriesBeside finds
 * directories named the way outboundZoneDirectory forms them, whatever their case on disk.
 */
#include "fido/bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include "core/files/filehelpers.h"
#include "core/host/hostpath.h"
#include "core/run/packetfetch.h"
#include "core/text/text.h"

namespace carrack {

std::string_view weekdayAbbreviation(int weekday) {
  static constexpr std::string_view kDays[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  // Outside 0..6 the name gets no weekday, so only "0" follows the dot.
  if (weekday < 0 || weekday > 6) return {};
  return kDays[weekday];
}

// Example: netDiff 1, nodeDiff 2, weekday 1 gives dir + "00010002.MO0" before nextFreeName looks
// at it.
std::string bundleName(std::string_view dir, uint16_t netDiff, uint16_t nodeDiff, int weekday) {
  std::string name = std::string(dir) + hexText(netDiff) + hexText(nodeDiff) + "." +
                     std::string(weekdayAbbreviation(weekday)) + "0";
  nextFreeName(name);
  return name;
}

std::string outboundBundleName(std::string_view dir, const HostRecord& host, int weekday) {
  // The differences wrap in 16 bits: destNet 100 and hostNet 101 give 65535.
  return bundleName(dir, uint16_t(host.destNet() - host.hostNet()), uint16_t(host.destNode() - host.hostNode()),
                    weekday);
}

std::string inboundBundleName(std::string_view dir, const HostRecord& host, int weekday) {
  return bundleName(dir, uint16_t(host.hostNet() - host.destNet()), uint16_t(host.hostNode() - host.destNode()),
                    weekday);
}

std::string zoneDirectory(std::string_view packetDir, uint16_t zone) {
  std::string dir(packetDir);
  // Only one final separator is dropped: "OUT\" with zone 2 gives "OUT.002\".
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir + "." + hex3(zone) + "\\";
}

uint16_t mailerDefaultZone(const ConfigRecord& config, const HostRecord& host) {
  // A mailerZone of 0 means none is configured.
  return config.mailerZone() != 0 ? config.mailerZone() : host.destZone();
}

namespace {

// The directory as found on disk, without its final separator; the
// current directory's full path for an empty setting (the home itself).
std::string directoryOnDisk(std::string_view dir) {
  std::string d(dir);
  while (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
  if (d.empty()) {
    // A setting made only of separators is the root.
    if (!dir.empty()) return "/";
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
  }
  // The spelling found on disk when the directory exists, else the translated path.
  return resolveExisting(d).value_or(hostPath(d));
}

// Returns -1 for anything that is not a hex digit, which ends the zone parse below.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string outboundZoneDirectory(std::string_view outboundDir, uint16_t defaultZone, uint16_t destZone) {
  // Zone 0 is treated like the default zone: no zone directory.
  if (destZone == 0 || destZone == defaultZone) return std::string(outboundDir);
  return directoryOnDisk(outboundDir) + "." + hex3(destZone) + "/";
}

int makeZoneDirectory(std::string_view zoneDir, std::string_view outboundDir) {
  std::string zone = hostPath(zoneDir);
  while (zone.size() > 1 && zone.back() == '/') zone.pop_back();
  struct stat model;
  // The outbound directory must exist, as its mode and owner are copied; otherwise its stat errno
  // is returned.
  if (stat(directoryOnDisk(outboundDir).c_str(), &model) != 0) return errno;
  if (mkdir(zone.c_str(), 0700) != 0) {
    if (errno != EEXIST) return errno;
    struct stat st;
    // A file or a dangling link of that name is not a directory to write into.
    if (stat(zone.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
    return 0;
  }
  // Made 0700 first: nobody else writes into it before it has its owner.
  if (geteuid() == 0 && chown(zone.c_str(), model.st_uid, model.st_gid) != 0) return errno;
  // The permission, set-id and sticky bits are copied; the file type bits are masked off.
  if (chmod(zone.c_str(), model.st_mode & 07777) != 0) return errno;
  return 0;
}

std::vector<std::string> zoneDirectoriesBeside(std::string_view packetDir) {
  namespace fs = std::filesystem;
  const fs::path dir(directoryOnDisk(packetDir));
  // Both sides are upper-cased, so "out.01a" matches a packet directory named "OUT".
  std::string base = dir.filename().string();
  upperCase(base);
  const fs::path parent = dir.parent_path();
  std::map<int, std::string> byZone;
  std::error_code ec;
  for (fs::directory_iterator it(parent.empty() ? fs::path(".") : parent, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Only base + "." + exactly three characters can be a zone directory.
    if (name.size() != base.size() + 4 || name[base.size()] != '.') continue;
    std::string stem = name.substr(0, base.size());
    upperCase(stem);
    if (stem != base) continue;
    int zone = 0;
    // Example: "OUT.01A" parses to 26; a non-hex character makes the zone -1 and ends the loop.
    for (size_t i = base.size() + 1; i < name.size() && zone >= 0; ++i) {
      int digit = hexDigit(name[i]);
      zone = digit < 0 ? -1 : zone * 16 + digit;
    }
    std::error_code typeError;
    // When two spellings name the same zone, the first in directory order is kept.
    if (zone < 0 || !it->is_directory(typeError) || byZone.count(zone)) continue;
    byZone[zone] = (parent.empty() ? fs::path(name) : parent / name).string() + "/";
  }
  std::vector<std::string> found;
  // The map orders the result by ascending zone.
  for (auto& [zone, path] : byZone) found.push_back(path);
  return found;
}

uint16_t bundlePacket(std::string_view swapName, std::string_view compressCommand, std::string_view bundle,
                      std::string_view packet) {
  uint16_t result = runCompressor(swapName, compressCommand, {resolveForCreate(bundle), archiverPath(packet)});
  // The packet is deleted only on a result of 0, so a failed bundling can be retried with the
  // packet intact.
  if (result == 0) deleteFile(packet);
  return result;
}

}  // namespace carrack

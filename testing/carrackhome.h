// A Carrack home directory for program tests, the demonstration and the
// benchmarks: CARRACK.CFG, CARRACK.BBS with one host, its area file, and
// the directories the configuration names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/config/config.h"

namespace carrack::testing {

struct AreaSetup {
  uint16_t conference = 0;
  std::string name;  // QWK conference name or area tag
  std::string path;  // method 1: the area directory, relative to the home, with final '/'
  uint32_t lastExported = 1;
  uint32_t lastImported = 1;
  uint8_t taglineNumber = 0;
  uint16_t attributes = 0;
};

struct HomeSetup {
  std::string userName = "JOHN DOE";
  std::string hostId = "HOST";
  std::string bbsName = "The Host BBS";
  std::string repPacketId = "LOCAL";  // the local BBS's own packets (message type 2)
  uint8_t method = 1;
  uint8_t compressor = 1;
  std::string hostTagline = "The Host BBS - host.example.org";
  std::string networkTagline = "Local BBS - local.example.org";
  uint16_t hostZone = 1, hostNet = 2, hostNode = 3;
  uint16_t destZone = 1, destNet = 2, destNode = 4;
  uint16_t lostMsgsConf = 65535, netmailConf = 65535;  // 65535: skipped
  std::string packetPassword;  // empty: none
  uint8_t qwkeLines = 0;       // 0: QWKE header lines for long names
  std::string qwkDir = "QWK/", repDir = "REP/", workDir = "WORK/";
  std::string inboundDir = "INBOUND/", outboundDir = "OUTBOUND/";
  uint16_t mailerZone = 0;  // 0: each host's destination zone
  // Compressor slot 1 packs and unpacks with capstan, slot 3 packs with arj.
  std::string capstan;  // empty: the build's capstan
  std::vector<AreaSetup> areas;
};

// The records as they are written.
ConfigRecord homeConfig(const HomeSetup& setup);
HostRecord homeHost(const HomeSetup& setup);
std::string areaFileBytes(const std::vector<AreaSetup>& areas, uint16_t defaultAttributes = 0);

// Writes CARRACK.CFG, CARRACK.BBS and <hostId>.PNT into `home` and creates
// the packet, work and area directories.
void writeHome(const std::string& home, const HomeSetup& setup);

// A QWK packet as a host sends it: `messagesDat` as MESSAGES.DAT, and the
// `extra` files (index files, CONTROL.DAT), zipped by Info-ZIP into
// `home`/QWK/`name`. False when zip failed.
bool zipQwkPacket(const std::string& home, const std::string& name, const std::string& messagesDat,
                  const std::vector<std::pair<std::string, std::string>>& extra = {});

// The area records of an area file.
std::vector<AreaRecord> readAreaFile(const std::string& path);

// The lines of CARRACK.LOG without their "MM-DD-YY HH:MM " stamps.
std::vector<std::string> logTexts(const std::string& home);

// True when `log` (logTexts) holds `line` whole.
bool hasLine(const std::vector<std::string>& log, const std::string& line);

// The home a kill or full-disk test copies for each run: `scratch`/pristine,
// written with `setup`. Returns its path.
std::string pristineHome(const std::string& scratch, const HomeSetup& setup);

// A home of method 3 (packets, no area directories) with the areas ONE,
// TWO, THREE and FOUR of conferences 1 to 4.
HomeSetup fourAreaHome();

}  // namespace carrack::testing

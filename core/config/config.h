// core/config: the room of configuration: the store, the home's files, their text form and check.
// The configuration store: CARRACK.CFG (one ConfigRecord), CARRACK.BBS
// (HostRecords keyed by BBS ID) and <BBS_ID>.PNT (AreaRecords).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/rawrecord.h"

namespace carrack {

struct CompressorEntry : RawRecord<144> {
  std::string name() const { return text(0, 40); }
  void setName(std::string_view v) { setText(0, 40, v); }
  uint8_t idByte() const { return u8(41); }
  void setIdByte(uint8_t v) { setU8(41, v); }
  std::string compressCommand() const { return text(42, 50); }
  void setCompressCommand(std::string_view v) { setText(42, 50, v); }
  std::string decompressCommand() const { return text(93, 50); }
  void setDecompressCommand(std::string_view v) { setText(93, 50, v); }
};

struct TaglinePair : RawRecord<132> {
  std::string incoming() const { return text(0, 65); }
  void setIncoming(std::string_view v) { setText(0, 65, v); }
  std::string outgoing() const { return text(66, 65); }
  void setOutgoing(std::string_view v) { setText(66, 65, v); }
};

struct ConfigRecord : RawRecord<2394> {
  static constexpr size_t kCompressorsAt = 90;
  static constexpr size_t kTaglinesAt = 819;

  std::string userName() const { return text(6, 65); }
  void setUserName(std::string_view v) { setText(6, 65, v); }
  // slot 1..4
  CompressorEntry compressor(int slot) const;
  void setCompressor(int slot, const CompressorEntry& entry);
  std::string repDir() const { return text(666, 50); }
  void setRepDir(std::string_view v) { setText(666, 50, v); }
  std::string qwkDir() const { return text(717, 50); }
  void setQwkDir(std::string_view v) { setText(717, 50, v); }
  std::string workDir() const { return text(768, 50); }
  void setWorkDir(std::string_view v) { setText(768, 50, v); }
  // pair 1..10
  TaglinePair tagline(int pair) const;
  void setTagline(int pair, const TaglinePair& entry);
  std::string inboundPktDir() const { return text(2139, 50); }
  void setInboundPktDir(std::string_view v) { setText(2139, 50, v); }
  std::string outboundPktDir() const { return text(2190, 50); }
  void setOutboundPktDir(std::string_view v) { setText(2190, 50, v); }
  // The address the gateway speaks for on the FidoNet side (origin lines,
  // MSGIDs); zone 0: each host's own address.
  // The zone the mailer's outbound directory serves; another zone's flow
  // files and bundles go to its zone directory beside it. 0: the zone of
  // each host's destination address, so everything stays in the outbound.
  uint16_t mailerZone() const { return u16(2262); }
  void setMailerZone(uint16_t v) { setU16(2262, v); }
  uint16_t gatewayZone() const { return u16(2270); }
  void setGatewayZone(uint16_t v) { setU16(2270, v); }
  uint16_t gatewayNet() const { return u16(2272); }
  void setGatewayNet(uint16_t v) { setU16(2272, v); }
  uint16_t gatewayNode() const { return u16(2274); }
  void setGatewayNode(uint16_t v) { setU16(2274, v); }
  uint16_t gatewayPoint() const { return u16(2276); }
  void setGatewayPoint(uint16_t v) { setU16(2276, v); }
  // Keys each host's dupe base keeps; 0: the default (20,000).
  uint32_t dupeBaseSize() const { return u32(2278); }
  void setDupeBaseSize(uint32_t v) { setU32(2278, v); }
  // How far capstan may unpack one archive: megabytes in all, times the
  // archive's size, entries. 0 in a field means its default (below).
  uint32_t unpackLimit() const { return u32(2242); }
  void setUnpackLimit(uint32_t v) { setU32(2242, v); }
  uint16_t unpackRatio() const { return u16(2246); }
  void setUnpackRatio(uint16_t v) { setU16(2246, v); }
  uint16_t unpackMembers() const { return u16(2248); }
  void setUnpackMembers(uint16_t v) { setU16(2248, v); }
};

// The unpacking limits in force: the field, or its default when it is 0.
constexpr uint32_t kDefaultUnpackLimit = 512;  // megabytes
constexpr uint16_t kDefaultUnpackRatio = 200;
constexpr uint16_t kDefaultUnpackMembers = 5000;
inline uint32_t effectiveUnpackLimit(const ConfigRecord& c) {
  return c.unpackLimit() ? c.unpackLimit() : kDefaultUnpackLimit;
}
inline uint16_t effectiveUnpackRatio(const ConfigRecord& c) {
  return c.unpackRatio() ? c.unpackRatio() : kDefaultUnpackRatio;
}
inline uint16_t effectiveUnpackMembers(const ConfigRecord& c) {
  return c.unpackMembers() ? c.unpackMembers() : kDefaultUnpackMembers;
}

struct HostRecord : RawRecord<729> {
  std::string bbsId() const { return text(0, 8); }
  void setBbsId(std::string_view v) { setText(0, 8, v); }
  std::string bbsName() const { return text(9, 65); }
  void setBbsName(std::string_view v) { setText(9, 65, v); }
  std::string networkTagline() const { return text(75, 65); }
  void setNetworkTagline(std::string_view v) { setText(75, 65, v); }
  std::string hostTagline() const { return text(141, 65); }
  void setHostTagline(std::string_view v) { setText(141, 65, v); }
  uint8_t compressor() const { return u8(207); }
  void setCompressor(uint8_t v) { setU8(207, v); }
  std::string repPacketId() const { return text(208, 8); }
  void setRepPacketId(std::string_view v) { setText(208, 8, v); }
  uint8_t conversionMethod() const { return u8(217); }
  void setConversionMethod(uint8_t v) { setU8(217, v); }
  uint16_t defaultAttributes() const { return u16(218); }
  void setDefaultAttributes(uint16_t v) { setU16(218, v); }
  uint16_t lostMsgsConf() const { return u16(220); }
  void setLostMsgsConf(uint16_t v) { setU16(220, v); }
  uint16_t hostZone() const { return u16(222); }
  void setHostZone(uint16_t v) { setU16(222, v); }
  uint16_t hostNet() const { return u16(224); }
  void setHostNet(uint16_t v) { setU16(224, v); }
  uint16_t hostNode() const { return u16(226); }
  void setHostNode(uint16_t v) { setU16(226, v); }
  uint16_t destZone() const { return u16(228); }
  void setDestZone(uint16_t v) { setU16(228, v); }
  uint16_t destNet() const { return u16(230); }
  void setDestNet(uint16_t v) { setU16(230, v); }
  uint16_t destNode() const { return u16(232); }
  void setDestNode(uint16_t v) { setU16(232, v); }
  uint16_t netmailConf() const { return u16(234); }
  void setNetmailConf(uint16_t v) { setU16(234, v); }
  // The type-2 packet password, in clear as the peer speaks it; empty:
  // none written, none asked of packets from the host.
  std::string packetPassword() const { return text(240, 8); }
  void setPacketPassword(std::string_view v) { setText(240, 8, v); }
  // 0: QWKE header lines for names and subjects longer than their QWK
  // field; 1: never.
  uint8_t qwkeLines() const { return u8(249); }
  void setQwkeLines(uint8_t v) { setU8(249, v); }
  // What carrack-exchange runs for the host (zero is the default each).
  // Method 2: GALLEON 0 /IN, 1 /OUT, 2 /IN then /OUT.
  uint8_t galleonDirection() const { return u8(260); }
  void setGalleonDirection(uint8_t v) { setU8(260, v); }
  // Method 3, the host's packet: 0 CORSAIR (a QWK packet), 1 TRAWLER (a
  // REP packet), 2 none; the bundle to 0 /IN (the tosser), 1 /OUT.
  uint8_t inboundConverter() const { return u8(261); }
  void setInboundConverter(uint8_t v) { setU8(261, v); }
  uint8_t inboundTarget() const { return u8(262); }
  void setInboundTarget(uint8_t v) { setU8(262, v); }
  // Method 3, the mail to the host: 0 MOORING (a REP packet), 1 BALLAST (a
  // QWK packet), 2 none; the packets from 0 /OUT, 1 /IN.
  uint8_t outboundConverter() const { return u8(263); }
  void setOutboundConverter(uint8_t v) { setU8(263, v); }
  uint8_t outboundSource() const { return u8(264); }
  void setOutboundSource(uint8_t v) { setU8(264, v); }
  // Switches given to every converter of the exchange ("/TAG/MULTI").
  std::string exchangeSwitches() const { return text(265, 14); }
  void setExchangeSwitches(std::string_view v) { setText(265, 14, v); }

  // A new record: all zero but compressor 1 and method 1.
  static HostRecord fresh();
};

struct AreaRecord : RawRecord<361> {
  std::string areaPath() const { return text(0, 55); }
  void setAreaPath(std::string_view v) { setText(0, 55, v); }
  std::string areaName() const { return text(56, 30); }
  void setAreaName(std::string_view v) { setText(56, 30, v); }
  uint16_t confNumber() const { return u16(87); }
  void setConfNumber(uint16_t v) { setU16(87, v); }
  uint32_t lastExported() const { return u32(89); }
  void setLastExported(uint32_t v) { setU32(89, v); }
  uint32_t lastImported() const { return u32(93); }
  void setLastImported(uint32_t v) { setU32(93, v); }
  uint8_t taglineNumber() const { return u8(105); }
  void setTaglineNumber(uint8_t v) { setU8(105, v); }
  uint16_t areaAttributes() const { return u16(106); }
  void setAreaAttributes(uint16_t v) { setU16(106, v); }

  // A new record: all zero but both pointers 1 and the host's attributes.
  static AreaRecord fresh(uint16_t defaultAttributes);
};

constexpr const char* kConfigFileName = "CARRACK.CFG";
constexpr const char* kHostFileName = "CARRACK.BBS";

// CARRACK.BBS holds packet passwords in clear (the peer must be sent them
// so): once `hostFileBytes` holding one is written as `fileName` (when that
// names CARRACK.BBS), the file loses every access for others. False with
// errno when it cannot.
bool keepPasswordsPrivate(std::string_view fileName, std::string_view hostFileBytes);
// True when a host of the CARRACK.BBS bytes has a packet password.
bool holdsPacketPasswords(std::string_view hostFileBytes);

// The configuration and host of this run.
ConfigRecord& config();
HostRecord& host();

// Fills config() from CARRACK.CFG or ends the run (exit code 1).
void loadConfig();
// Fills host() with the record of that ID and method or ends the run.
void findHost(std::string_view bbsId, uint8_t method);

// Setup side: reads CARRACK.CFG, creating it with the defaults when missing.
// `programDir` is the directory of the setup program (where capstan lives).
// A new file appears whole, never empty or half written.
void loadOrCreateConfig(std::string_view programDir);
// The same for the screens: true when CARRACK.CFG was read; false when it
// is missing and the defaults stand in memory, nothing written (the file
// is made by the first save).
bool loadOrDefaultConfig(std::string_view programDir);
// Writes config() whole under a temporary name and renames it over
// CARRACK.CFG, so a converter starting meanwhile reads the old or the new
// record. False with errno set when it could not; the old file then stays.
bool saveConfig();
// The defaults of a new configuration.
ConfigRecord defaultConfig(std::string_view programDir, std::string_view homeDir);

// Which tagline an area gets, by converter.
enum class TaglineUse { Ballast, Corsair, Drydock, Trawler, GalleonOut, GalleonIn, Lanyard, Mooring };
std::string taglineFor(TaglineUse use, const ConfigRecord& cfg, const HostRecord& hostRecord,
                       uint8_t taglineNumber);

// The host's compressor slot; an empty entry for a slot outside 1..4.
CompressorEntry hostCompressor(const ConfigRecord& cfg, const HostRecord& hostRecord);

}  // namespace carrack

// The packet pass of MOORING and BALLAST: finding type-2 packets (loose or
// in ArcMail bundles) in the inbound or outbound directory, its zone
// directory or the work directory, reading their messages, mapping each
// area tag to a conference of the host, and converting each text into a
// QWK body for the program's own writer. Packets and bundles are not
// deleted here: the pass lists them in the run's consume journal, which the
// program carries out once the output they went into is in place.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/commit/consumejournal.h"
#include "core/commit/packetledger.h"
#include "core/commit/workstage.h"
#include "fido/packet.h"
#include "gate/dupebase.h"
#include "fido/fidodate.h"
#include "qwk/controlfile.h"
#include "qwk/qwkheader.h"

namespace carrack {

constexpr uint32_t kSkipConference = 65535;

// The bundle and packet name patterns of /FSPEC:ArcSpec;PktSpec.
struct FileSpecs {
  std::string arcSpec = "*.";    // ends with its first "."
  std::string pktSpec = "*.PKT";  // at most 13 characters
};

// The usage text of a program of the packet pass (`program` is "MOORING" or
// "BALLAST"): the two differ only in the name.
std::vector<std::string> packetPassUsage(std::string_view program);

// Parses one upper-cased argument holding "FSPEC:" into `specs`; an
// argument whose first ";" comes at position 8 or before is ignored.
void parseFileSpecs(std::string_view argument, FileSpecs& specs);

// The conference an area line belongs to and what closes its messages.
struct ConferenceChoice {
  uint32_t conference = 0;
  std::string tagline;  // at most 65 characters
  bool lost = false;    // the tag has no area record
  bool netmail = false;  // no AREA line
  bool skip() const { return conference == kSkipConference; }
};

// One message as the pass hands it to the program.
struct PassMessage {
  const PackedMessage* packed = nullptr;
  const ConferenceChoice* conference = nullptr;
  std::string conferenceText;  // decimal, at most 7 characters
  QwkDateTime when;            // from packedDateTimeOf
  std::string body;            // converted, whole 128-byte blocks
  std::string msgid;           // its MSGID kludge's value; empty: none
  std::string reply;           // its REPLY kludge's value; empty: none
};

// The header fields both programs fill alike: status, date, time, the
// three names (cut to 25), activeFlag, conferenceNumber, netTag, spaces in
// the text fields. The caller sets the rest.
QwkMessageHeader commonHeader(const PassMessage& message);

// The line shown on the progress line for a message.
std::string progressText(const QwkMessageHeader& header);

// The output a run's consume journal waits for, by the inode and size of
// its open file: a rename keeps both, and no other file takes them while
// it lives. Cheaper than reading the output again for a content hash.
bool outputIdentity(int fd, PacketIdentity& identity);
// True when the file at `dosPath` is that output.
bool outputInPlace(std::string_view dosPath, const PacketIdentity& identity);
// The same for a file named by its path, not yet open.
bool fileIdentity(std::string_view dosPath, PacketIdentity& identity);

class PacketSink {
 public:
  virtual ~PacketSink() = default;
  // Before the first packet of the run is read.
  virtual void openOutput() = 0;
  // When a packet is opened.
  virtual void beginPacket() {}
  // A converted message; a failure ends the run (RunStop).
  virtual void writeMessage(const PassMessage& message) = 0;
};

struct PacketPassOptions {
  std::string swapName;    // for the archiver
  bool outbound = false;   // /OUT
  bool noCompress = false;  // /NS
  bool dropSeenBy = false;
  bool dropOrigin = false;
  bool qwkeLines = true;   // QWKE header lines for long names and subjects
  // The host's dupe base: messages it remembers are skipped; none: all taken.
  DupeBase* dupes = nullptr;
  FileSpecs specs;
  TaglineUse taglineUse = TaglineUse::Mooring;
  // The program's own output in the work directory, never read as a packet.
  std::string outputPath;
};

// The options of a run from its switches (arguments 2..n in `switches`),
// the switch text and flags of runState() set on the way.
PacketPassOptions packetPassOptions(const std::vector<std::string>& switches, std::string swapName,
                                    TaglineUse taglineUse);

class PacketPass {
 public:
  PacketPass(const PacketPassOptions& options, PacketSink& sink, ConsumeJournal& journal);

  // The whole pass. Returns false for a /NS run that found no packet in
  // the work directory ("! - No mail packets found!" reported).
  bool run();

  // Packets read in this run.
  uint32_t packetsRead() const { return packetsRead_; }
  // The lost-mail and netmail conferences this run wrote messages into,
  // named for what they are, for CONTROL.DAT.
  std::vector<ExtraConference> extraConferences() const;
  // Messages skipped as duplicates in this run.
  uint32_t duplicatesSkipped() const { return duplicates_; }
  // Packets and bundles set aside as *.bad: a password that is not the
  // host's, a bundle that cannot be read, a packet cut short.
  uint32_t packetsSetAside() const { return setAside_; }

 private:
  void openOutput();
  void unpackBundles(const std::string& pattern);
  // Reads the not yet read packets matching `pattern`; how many there were.
  // `consume`: the packet is an input of its own, deleted with the output
  // in place (not a copy unpacked from a bundle).
  uint32_t readPackets(const std::string& pattern, bool consume);
  void readPacket(const std::string& hostPath, uint64_t inode, bool consume);
  void clearStaging();
  // Renames a packet whose password is wrong to <name>.bad (.b01 .. when
  // taken), with its line.
  void setAside(const std::string& hostPath, bool consume);
  // Renames an unreadable bundle or a packet cut short like setAside, with
  // the line "! <what> set aside: <shown> is now <new name>".
  void putAside(const std::string& hostPath, const std::string& shown, const std::string& what);
  ConferenceChoice lookUp(std::string_view areaLine);
  bool unreadPacketsIn(const std::string& pattern);
  // False (with a line for each) when a packet matching `pattern` is cut short.
  bool wholePacketsIn(const std::string& pattern);
  void journal(bool ok);

  using FileKey = std::tuple<uint64_t, uint64_t, int64_t, int64_t>;  // inode, size, ctime
  bool keyOf(const std::string& hostPath, FileKey& key, uint64_t& inode) const;

  const PacketPassOptions& options_;
  PacketSink& sink_;
  ConsumeJournal& journal_;
  WorkStage stage_;         // the run's own directory a bundle is unpacked into
  std::string stagingDir_;  // its path
  bool outputOpen_ = false;
  uint32_t packetsRead_ = 0;
  uint32_t setAside_ = 0;
  uint32_t duplicates_ = 0;
  bool wroteLost_ = false, wroteNetmail_ = false;
  std::string bundleDir_;  // host directory of the bundle being read
  std::set<FileKey> read_;
  std::map<std::string, ConferenceChoice> lookups_;
};

}  // namespace carrack

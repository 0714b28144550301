// Packets and bundles as a mailer leaves them for the converters that read
// them, and the QWK or REP message file they make, read back.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"

namespace carrack::testing {

// A home for packet reading (method 3): FIDO.ONE is conference 3, FIDO.TWO
// conference 5; unknown tags go to 7, netmail to 9.
HomeSetup packetHome();

// An echomail message of `area` (no AREA line when empty: netmail).
PackedMessageFixture echoMessage(const std::string& area, const std::string& subject,
                                 const std::string& body = "Hello\r");

// Writes a packet of the messages to `path`.
void writePacketFile(const std::string& path, const std::vector<PackedMessageFixture>& messages);

// Zips the members (name, bytes) into `bundle` with Info-ZIP. False when
// zip failed.
bool zipBundle(const std::string& bundle, const std::vector<std::pair<std::string, std::string>>& members);

// One member of an archive, by name (unzip -p); empty when missing.
std::string unzipMember(const std::string& archive, const std::string& member);

// The member names of a zip archive, sorted (zipinfo -1).
std::vector<std::string> archiveNames(const std::string& archive);

// HOST.MSG of `home`/REP/HOST.REP, the REP packet a converter made; a
// gtest failure (and empty) when it cannot be unpacked.
std::string repMessageFile(const std::string& home);

// Echomail scanned by the real crashmail: `perArea` messages written
// locally into each of the areas FIDO.ONE and FIDO.TWO of a crashmail site
// under `root`, subjects "<tag> <n>", exported with SCAN as loose packets or
// (`bundled`) zipped bundles, which are copied into `destination`. Returns
// the names copied; empty when crashmail failed (`log` tells why).
std::vector<std::string> crashmailScannedMail(const std::string& root, int perArea, bool bundled,
                                              const std::string& destination, std::string& log,
                                              const std::string& password = "");

// The subject of message `i` of writeManyPackets: "Msg 00042".
std::string manySubject(int i);
// `count` messages over three packets in `home`/INBOUND, two of them in
// zipped bundles, in FIDO.ONE and FIDO.TWO by turns, of many lengths.
void writeManyPackets(const std::string& home, int count);
// The home a kill or full-disk test copies (pristineHome of packetHome())
// with writeManyPackets' `count` messages waiting. Returns its path.
std::string manyPacketsHome(const std::string& scratch, int count);
// Each of writeManyPackets' `count` messages once among the subjects
// `seen` (counted): gtest failures count the missing and the doubled.
void expectManyOnce(const std::map<std::string, int>& seen, int count);
// The kill test of a program that reads packets: killAtRandomInstants of
// `program` `args` on a manyPacketsHome of `count` messages under a
// scratch directory of its own, `verify` after each rerun; how many kills
// landed is printed, never judged.
void killOnManyPackets(const std::string& program, const std::vector<std::string>& args, int count,
                       const std::function<void(const std::string& home)>& verify);

struct QwkMessageRead {
  std::string header;  // 128 bytes
  std::string body;
  std::string field(size_t offset, size_t width) const;  // trailing blanks removed
  uint16_t conference() const;
  uint16_t logicalNumber() const;
};

// The messages after block 1 of a message file.
std::vector<QwkMessageRead> qwkMessagesOf(const std::string& file);

// The subjects of the messages, trailing blanks removed.
std::vector<std::string> subjectsOf(const std::vector<QwkMessageRead>& messages);

}  // namespace carrack::testing

// Packets and bundles as a mailer leaves them for the converters that read
// them, and the QWK or REP message file they make, read back.
#pragma once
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

struct QwkMessageRead {
  std::string header;  // 128 bytes
  std::string body;
  std::string field(size_t offset, size_t width) const;  // trailing blanks removed
  uint16_t conference() const;
  uint16_t logicalNumber() const;
};

// The messages after block 1 of a message file.
std::vector<QwkMessageRead> qwkMessagesOf(const std::string& file);

}  // namespace carrack::testing

// Reading back what a converter made: the packed messages of a type-2
// packet, and the packets of an ArcMail bundle (unpacked by Info-ZIP).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace carrack::testing {

struct PackedMessageRead {
  uint16_t messageType = 0, origNode = 0, destNode = 0, origNet = 0, destNet = 0, attribute = 0, cost = 0;
  std::string dateTime, toName, fromName, subject;
  std::string rawText;  // up to its NUL
  // rawText without its MSGID and REPLY lines, whose values (after "MSGID: "
  // and "REPLY: ") are kept apart: serials differ from run to run.
  std::string text;
  std::string msgid, reply;
};

struct PacketRead {
  std::string header;  // the 58 bytes
  std::vector<PackedMessageRead> messages;
  bool terminated = false;  // ended by the two zero bytes exactly
};

// Parses packet bytes; messages end at the two zero bytes.
PacketRead readPacketBytes(const std::string& bytes);

struct BundleMember {
  std::string name;
  std::string bytes;
};
// The members of a bundle, unpacked with /usr/bin/unzip into a scratch
// directory; empty when it cannot be unpacked.
std::vector<BundleMember> bundleMembers(const std::string& bundlePath);

}  // namespace carrack::testing

namespace carrack::testing {

// What the bundles in a directory hold: per bundle, the subjects of its
// messages (trailing blanks removed) in order. A bundle that does not
// unpack, or whose packet is not whole, is listed with the one subject
// "<damaged>"; a hidden file (a temporary) as "<temporary>".
std::vector<std::vector<std::string>> bundledSubjects(const std::string& dir);

}  // namespace carrack::testing

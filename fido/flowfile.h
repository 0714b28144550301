// Flow files: the list of bundles the mailer sends to a node.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace carrack {

// outboundDir + 4 hex digits of destNet + 4 of destNode + ".CLO".
std::string flowFileName(std::string_view outboundDir, uint16_t destNet, uint16_t destNode);

// The line of a bundle: "#" + its absolute Linux path (the mailer reads it
// from its own working directory).
std::string flowLine(std::string_view bundle);

// Appends flowLine(bundle) + CR LF to the flow file, creating it when
// missing; lines already in it stay. When it can be neither opened nor
// created, reports "! Unable to create outbound control file: " + name and
// returns false: the run goes on.
bool appendFlowFile(std::string_view flowFile, std::string_view bundle);

enum class FlowListing { kAdded, kAlreadyListed, kFailed };

// Lists the bundle in the flow file: its old lines and flowLine(bundle) +
// CR LF are made aside and put in place with one rename, so a mailer never
// reads half a line. A line that already names the bundle (with any of the
// mailer's prefixes # ^ ~ - !) keeps it listed and nothing is added. When
// the new file cannot be made or put in place, reports "! Unable to create
// outbound control file: " + name and returns kFailed.
FlowListing listInFlowFile(std::string_view flowFile, std::string_view bundle);

}  // namespace carrack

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

}  // namespace carrack

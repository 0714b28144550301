// LANYARD: new messages of a host's FidoNet message areas into the host's
// REP packet.
#pragma once
#include <string>
#include <vector>

#include "fido/storedmessage.h"
#include "qwk/qwkheader.h"

namespace carrack {

// The REP header of a stored message of conference `conference`: names cut
// to 25 and upper-cased, then the /TF: and /TT: replacements.
QwkMessageHeader repHeaderOf(const StoredMessageHeader& stored, uint16_t conference);

// The whole program after the program name; returns the exit code.
int runLanyard(std::vector<std::string> args);

}  // namespace carrack

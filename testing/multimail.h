// Debian's QWK reader MultiMail, driven in tmux: it writes the replies a
// REP packet from a real reader holds, for tests that compare ours with
// them.
#pragma once
#include <cstdint>
#include <string>

namespace carrack::testing {

bool multimailInstalled();

// Opens `qwkPacket` in MultiMail with a home of its own under `dir`, writes
// one new message (its editor a script adding "Reply text from the reader")
// in the first area it offers, and returns the REP message file it packs
// (<bbsId>.MSG of its <bbsid>.rep); empty on failure, with `screen` holding
// what the reader showed.
std::string multimailReply(const std::string& dir, const std::string& qwkPacket, const std::string& bbsId,
                           std::string& screen);

// Opens `qwkPacket` in MultiMail as multimailReply does, goes down
// `areaDowns` areas from the reply area, opens the first message listed
// and answers it with 'R' (the reader's own To:, subject and quote, the
// editor adding "Reply text from the reader"). Returns the REP message file;
// empty on failure, with `screen` holding what the reader showed.
std::string multimailAnswer(const std::string& dir, const std::string& qwkPacket, const std::string& bbsId,
                            int areaDowns, std::string& screen);

// What a REP message file must hold for a host to take it, as a reader and
// the converters write it: block 1 the BBS ID, each header numbered with its
// conference in text and binary, 0xE1, the date and time separators, and
// every block there. gtest failures name `who`.
void expectReplyLayout(const std::string& file, const std::string& bbsId, uint16_t conference,
                       const std::string& who);

}  // namespace carrack::testing

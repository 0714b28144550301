// Bytes of real terminals into key codes.
#include "programs/rigging/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carrack {
namespace {

// Hands the bytes to the decoder one at a time through its read callback, which returns kNone once
// the string is used up. The sequences in extra are added before decoding starts, and utf8 chooses
// whether multi-byte text is converted. Collection stops at the first negative key from next.
std::vector<int> decode(const std::string& bytes, const std::map<std::string, KeyCode>& extra = {},
                        bool utf8 = true) {
  size_t at = 0;
  // The uint8_t cast keeps bytes above 127 positive, so they are not taken for the end of input.
  KeyDecoder d([&](int) { return at < bytes.size() ? int(uint8_t(bytes[at++])) : KeyDecoder::kNone; }, utf8);
  for (const auto& [seq, code] : extra) d.addSequence(seq, code);
  std::vector<int> out;
  for (;;) {
    int k = d.next(0);
    if (k < 0) break;
    out.push_back(k);
  }
  return out;
}

TEST(KeyDecoder, CommonSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    int key;
  } cases[] = {
      {"F1 xterm", "\x1bOP", 201},         {"F1 rxvt", "\x1b[11~", 201},     {"F1 linux", "\x1b[[A", 201},
      {"F5 linux", "\x1b[[E", 205},        {"F5", "\x1b[15~", 205},          {"F6", "\x1b[17~", 206},
      {"F10", "\x1b[21~", 210},            {"Home xterm", "\x1b[H", 213},    {"Home app", "\x1bOH", 213},
      {"Home tmux", "\x1b[1~", 213},       {"Home rxvt", "\x1b[7~", 213},    {"End xterm", "\x1b[F", 221},
      {"End app", "\x1bOF", 221},          {"End tmux", "\x1b[4~", 221},     {"End rxvt", "\x1b[8~", 221},
      {"PgUp", "\x1b[5~", 215},            {"PgDn", "\x1b[6~", 223},         {"Up", "\x1b[A", 214},
      {"Up app", "\x1bOA", 214},           {"Down", "\x1b[B", 222},          {"Right", "\x1b[C", 219},
      {"Left", "\x1b[D", 217},             {"Ins", "\x1b[2~", 224},          {"Del", "\x1b[3~", 225},
      {"Ctrl-Home", "\x1b[1;5H", 5},       {"Ctrl-End", "\x1b[1;5F", 3},     {"Ctrl-PgUp", "\x1b[5;5~", 18},
      {"Ctrl-PgDn", "\x1b[6;5~", 4},       {"Ctrl-Home rxvt", "\x1b[7^", 5}, {"Ctrl-End rxvt", "\x1b[8^", 3},
      {"Ctrl-PgUp rxvt", "\x1b[5^", 18},   {"Ctrl-Home tmux", "\x1b[1;5~", 5}, {"Alt-R", "\x1br", 161},
      {"Alt-I", "\x1bI", 165},             {"Alt-D", "\x1b" "d", 174},       {"Backspace", "\x7f", 8},
      {"Ctrl-H", "\x08", 8},               {"Tab", "\t", 9},                 {"Enter", "\r", 13},
      {"Ctrl-C", "\x03", 3},               {"Ctrl-D", "\x04", 4},            {"Ctrl-E", "\x05", 5},
      {"Ctrl-R", "\x12", 18},              {"Esc", "\x1b", 27},
      {"Ctrl-Left", "\x1b[1;5D", 1},       {"Ctrl-Right", "\x1b[1;5C", 2},  {"Ctrl-Y", "\x19", 25},
  };
  // Each case must give exactly one key. A sequence split into several keys, or bytes left over,
  // fails the case.
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), std::vector<int>{c.key}) << c.name;
}

TEST(KeyDecoder, TerminalDescriptionFirstAndUnknownSkipped) {
  // An added sequence takes priority over the built-in ones. Without it, the same bytes are
  // dropped as unknown, and only the 'a' after them comes through.
  EXPECT_EQ(decode("\x1b[Z", {{"\x1b[Z", KeyCode(201)}}), std::vector<int>{201});
  EXPECT_EQ(decode("\x1b[Za"), std::vector<int>{'a'});
  // A lone Esc followed by a complete sequence yields Esc first and then the sequence's key.
  EXPECT_EQ(decode("\x1b\x1b[A"), (std::vector<int>{27, 214}));
  // An unknown Esc pair is dropped, and decoding resumes with the byte after it.
  EXPECT_EQ(decode("\x1bxq"), std::vector<int>{'q'});
  // Plain bytes around a sequence pass through unchanged and in order.
  EXPECT_EQ(decode("ab\x1b[6~c"), (std::vector<int>{'a', 'b', 223, 'c'}));
}

TEST(KeyDecoder, Utf8TextBecomesCodePage437) {
  EXPECT_EQ(decode("\xc3\xa9"), std::vector<int>{0x82});  // é
  EXPECT_EQ(decode("\xc3\x84x"), (std::vector<int>{0x8E, 'x'}));
  // A character with no byte in the code page is dropped, leaving only the next character.
  EXPECT_EQ(decode("\xe2\x82\xac!"), std::vector<int>{'!'});  // no euro sign in the code page
  // With utf8 off, a byte above 127 passes through as it is.
  EXPECT_EQ(decode("\x82", {}, false), std::vector<int>{0x82});
}

}  // namespace
}  // namespace carrack

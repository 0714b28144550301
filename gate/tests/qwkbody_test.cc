/*
 * Tests for turning CR-ended message text into a QWK body. Lines end in 0xE3, and lines starting
 * with 0x01 are dropped. Long lines are broken at 81 characters, a tear form or tagline line
 * closes the text, and the body is padded with blanks to whole 128-byte blocks. convert runs a
 * whole text through convertToQwkBody. The builder tests check that QwkBodyBuilder gives the same
 * body byte by byte or in runs, that huge text stays within kCapacity, and that the first MSGID
 * and REPLY are kept aside.
 */
#include "gate/qwkbody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carrack {
namespace {

std::string convert(const std::string& text, QwkBodyOptions options = {}) {
  return convertToQwkBody(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options);
}

// The body without its padding.
std::string unpadded(std::string body) {
  while (!body.empty() && body.back() == ' ') body.pop_back();
  // Every expected body ends in 0xE3, so stripping blanks removes only the padding.
  return body;
}

// Built once from the tagline and shared by the tests below.
const std::string kTear = qwkTearForm("My BBS");
const std::string kTag = qwkTaglineLine("My BBS");

TEST(QwkBody, ClosingLines) {
  // The tagline follows a fixed prefix and sits between two line ends.
  EXPECT_EQ(kTag, "\xE3 \xFE CK 1.20  \xFE My BBS\xE3");
  EXPECT_EQ(kTear, "\xE3---" + kTag);
  std::string longTag(65, 'T');
  std::string l = qwkTaglineLine(longTag);
  // A 65-character tagline is held to 80 bytes, the last of them its line end; the tear form adds
  // 4 more, a line end and "---".
  EXPECT_EQ(l.size(), 80u);
  EXPECT_EQ(uint8_t(l[79]), 0xE3);
  EXPECT_EQ(qwkTearForm(longTag).size(), 84u);
}

TEST(QwkBody, LinesAndClosing) {
  QwkBodyOptions o;
  o.tagline = "My BBS";
  const struct {
    std::string text;
    // CR, CR LF and 0x8D each end a line, and a NUL ends the text. Trailing blank lines vanish. A
    // text that already has a "---" line gets only the tagline line.
    std::string body;
  } cases[] = {
      {"Hello\r\nWorld\r", "Hello\xE3World" + kTear + "\xE3"},
      {"Hello\x8DWorld\r\0ignored", "Hello\xE3World" + kTear + "\xE3"},
      {"\r  \r \r", kTear + "\xE3"},  // only CR and spaces: the tear form alone
      {"Text\r--- Editor 1.0\r", "Text\xE3--- Editor 1.0" + kTag + "\xE3"},
      {"\x01MSGID: 1:2/3 abc\rBody\r \x01PID: x\r", "Body" + kTear + "\xE3"},
  };
  for (auto& c : cases) {
    std::string body = convert(c.text, o);
    EXPECT_EQ(body.size() % 128, 0u);
    EXPECT_EQ(unpadded(body), c.body) << c.text;
  }
  // Even a body holding only the tear form fills one whole 128-byte block.
  EXPECT_EQ(convert("\r  \r", o).size(), 128u);
}

TEST(QwkBody, DroppedLines) {
  QwkBodyOptions o;
  o.tagline = "My BBS";
  std::string text = "Body\r--- x\r * Origin: Somewhere (1:2/3)\rSEEN-BY: 1/2 3\r";
  // By default the tear, origin and SEEN-BY lines pass as text, and the existing "---" line means
  // only the tagline line is added.
  EXPECT_EQ(unpadded(convert(text, o)),
            "Body\xE3--- x\xE3 * Origin: Somewhere (1:2/3)\xE3SEEN-BY: 1/2 3" + kTag + "\xE3");
  o.dropSeenBy = true;
  o.dropOrigin = true;
  // With both drop options the origin and SEEN-BY lines go, but the tear line stays.
  EXPECT_EQ(unpadded(convert(text, o)), "Body\xE3--- x" + kTag + "\xE3");
  // Case counts.
  EXPECT_EQ(unpadded(convert("seen-by: 1/2\r", o)), "seen-by: 1/2" + kTear + "\xE3");
}

TEST(QwkBody, LongLinesAreBroken) {
  QwkBodyOptions o;
  std::string hundred(100, 'x');
  std::string body = unpadded(convert(hundred + "\r", o));
  // A line without break points breaks hard: 81 x's and a line end, then the other 19.
  EXPECT_EQ(body.substr(0, 82), std::string(81, 'x') + "\xE3");
  EXPECT_EQ(body.substr(82, 20), std::string(19, 'x') + "\xE3");

  // Words: broken after the last blank among the first 81 characters, the
  // blank staying at the end of the first part.
  std::string words;
  while (words.size() < 120) words += "word ";
  body = unpadded(convert(words + "\r", o));
  size_t firstEnd = body.find('\xE3');
  // "word " repeats every 5 characters, so the last blank among the first 81 is the 80th character
  // and the first part is 80 long.
  EXPECT_EQ(body.substr(0, firstEnd), words.substr(0, 80));
  EXPECT_EQ(body[firstEnd - 1], ' ');
  std::string hyphens = std::string(70, 'a') + "-" + std::string(20, 'b') + "\r";
  body = unpadded(convert(hyphens, o));
  // A hyphen is a break point too: the line breaks right after it, at 71 characters.
  EXPECT_EQ(body.substr(0, 72), std::string(70, 'a') + "-\xE3");
}

// Text taken a run at a time gives the body of one character at a time.
TEST(QwkBody, RunsBreakWhereSingleCharactersDo) {
  // Lengths around the 81-character break, blanks and hyphens near it, mixed line ends, a NUL
  // mid-text and kludge and SEEN-BY lines.
  std::vector<std::string> texts = {
      std::string(80, 'x') + "\r", std::string(81, 'x') + "\r", std::string(82, 'x') + "\r",
      std::string(250, 'x') + "\r",
      std::string(80, 'a') + " " + std::string(30, 'b') + "\r",
      std::string(79, 'a') + " b" + std::string(100, 'c') + "\r",
      std::string(40, 'a') + "-" + std::string(39, 'b') + "-" + std::string(60, 'c') + " d\r",
      "short\n\rline\x8D" "end" + std::string(90, 'e') + "\n" + std::string(90, 'f'),
      "before\r" + std::string(100, 'g') + std::string(1, '\0') + "after the end\r",
      "\x01MSGID: 1:2/3 1\r" + std::string(200, ' ') + "\rSEEN-BY: 1/2\r",
  };
  // And a long mixture of every character that matters.
  std::string mixed;
  // A fixed seed keeps the mixture the same on every run.
  uint32_t seed = 12345;
  const char alphabet[] = {'a', 'b', ' ', '-', '\r', '\n', '\x8D', 'z', 'q', 'w'};
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Picks 0 to 9 take one of the ten alphabet characters, a quarter of the draws; the rest give
    // 'm'.
    uint32_t pick = (seed >> 16) % 40;
    mixed += pick < sizeof alphabet ? alphabet[pick] : 'm';
  }
  texts.push_back(mixed);

  QwkBodyOptions o;
  o.tagline = "My BBS";
  for (const std::string& text : texts) {
    QwkBodyBuilder single(o);
    for (char c : text) {
      // Feeding stops where add refuses a byte, matching where addText stops.
      if (!single.add(uint8_t(c))) break;
    }
    QwkBodyBuilder runs(o);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t taken = runs.addText(bytes, text.size());
    size_t nul = text.find('\0');
    // addText reports the bytes it took: all of them, or up to and including the first NUL.
    EXPECT_EQ(taken, nul == std::string::npos ? text.size() : nul + 1);
    EXPECT_EQ(runs.finish(), single.finish()) << text.substr(0, 40);
  }
}

TEST(QwkBody, HugeTextStopsAtTheBufferEnd) {
  QwkBodyOptions o;
  // With 200,000 bytes of text and the longest tagline, the body must still fit kCapacity, stay in
  // whole blocks and keep its tear form.
  o.tagline = std::string(65, 'T');
  std::string text;
  while (text.size() < 200000) text += "line of text\r";
  std::string body = convert(text, o);
  EXPECT_LE(body.size(), QwkBodyBuilder::kCapacity);
  EXPECT_EQ(body.size() % 128, 0u);
  EXPECT_NE(unpadded(body).find(qwkTearForm(o.tagline)), std::string::npos);
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

// The MSGID and REPLY kludges are kept apart (the first of each), never in
// the body.
TEST(QwkBody, MsgidAndReplyAreKeptApart) {
  QwkBodyOptions o;
  QwkBodyBuilder b(o);
  // Blanks around each value are trimmed, and the second REPLY is ignored.
  const std::string text = "\x01MSGID: 1:2/4 00000001 \r\x01REPLY:  1:2/3 6b1edb31\r\x01REPLY: 9:9/9 1\rHi\r";
  b.addText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(b.msgid(), "1:2/4 00000001");
  EXPECT_EQ(b.reply(), "1:2/3 6b1edb31");
  EXPECT_EQ(b.finish().find("REPLY"), std::string::npos);
  QwkBodyBuilder none(o);
  none.addText(reinterpret_cast<const uint8_t*>("Hi\r"), 3);
  // With no REPLY line, reply gives the empty string.
  EXPECT_EQ(none.reply(), "");
}

}  // namespace
}  // namespace carrack

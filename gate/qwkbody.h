// Conversion of FidoNet message text (CR line ends) into a QWK body (0xE3
// line ends, broken at 80 columns, closed by the tear and tagline lines,
// padded to whole 128-byte blocks).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace carrack {

struct QwkBodyOptions {
  bool dropSeenBy = false;  // /NOSEENBY
  bool dropOrigin = false;  // /NOORIGIN
  std::string tagline;      // the area's tagline text, at most 65 characters
};

// "\xE3 \xFE CK 1.20  \xFE " + tagline, cut to 80: the tagline line before
// anything ends it.
std::string qwkTaglineText(std::string_view tagline);
// The closing tagline line: qwkTaglineText with its 80th character made
// 0xE3, or 0xE3 added when it is shorter.
std::string qwkTaglineLine(std::string_view tagline);
// The tear form: "\xE3---" + the tagline line, cut to 100.
std::string qwkTearForm(std::string_view tagline);

// True when the last characters of a body (at most 255, its very last byte
// left out) hold a tear line "\xE3---": the closing tear is then left out.
bool qwkBodyEndsWithTear(std::string_view body);

// Builds one body from the message text fed character by character.
class QwkBodyBuilder {
 public:
  // The body never grows beyond this; text that would not fit is dropped.
  static constexpr size_t kCapacity = 65520;

  explicit QwkBodyBuilder(const QwkBodyOptions& options);

  // Takes the next character of the text (LF is skipped). Returns false once
  // the text has ended (a NUL was taken).
  bool add(uint8_t c);
  // The same for `size` characters at once, a run of ordinary characters
  // taken in one step. Returns how many were taken: all of them, or up to
  // and including the NUL that ended the text.
  size_t addText(const uint8_t* text, size_t size);
  // Puts `bytes` at the start of the body as they are (header lines with
  // their 0xE3 line ends), before any text is taken.
  void startWith(std::string_view bytes) { out_.append(bytes); }
  // The MSGID kludge of the text (its value after "MSGID: "); empty when
  // the text has none. Kludge lines stay out of the body all the same.
  const std::string& msgid() const { return msgid_; }
  // The same for its REPLY kludge.
  const std::string& reply() const { return reply_; }
  // The finished body: a multiple of 128 bytes.
  std::string finish();
  // True when text was dropped because the body was full.
  bool cut() const { return full_; }

 private:
  void emit(std::string_view line);
  // Breaks the line that has grown past 80 characters.
  void breakLine();

  const QwkBodyOptions& options_;
  std::string out_;
  std::string line_;
  size_t breakAt_ = 0;
  bool ended_ = false;
  bool full_ = false;
  std::string msgid_;
  std::string reply_;
};

// The whole text at once: up to its first NUL or `size` bytes.
std::string convertToQwkBody(const uint8_t* text, size_t size, const QwkBodyOptions& options);

}  // namespace carrack

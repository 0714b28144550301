#include "gate/qwkbody.h"

#include <algorithm>
#include <cstring>

namespace carrack {
namespace {

constexpr uint8_t kQwkLineEnd = 0xE3;
constexpr size_t kLineWidth = 80;
// Text stops here so that the closing lines and the padding always fit the
// body buffer: 511 blocks at most, less the longest closing line.
constexpr size_t kTextLimit = 511 * 128 - 101;

// The length of the run of line characters at `p`, at most `n`: up to the
// first line end, LF or NUL. Each is looked for with memchr, which is much
// faster than testing every character for all four.
size_t runLength(const uint8_t* p, size_t n) {
  for (int stop : {int('\r'), 0x8D, int('\n'), 0}) {
    if (const void* at = memchr(p, stop, n)) n = size_t(static_cast<const uint8_t*>(at) - p);
  }
  return n;
}

size_t lastBreak(std::string_view s) {
  size_t p = s.find_last_of(" -");
  return p == std::string_view::npos ? 0 : p + 1;
}

}  // namespace

std::string qwkTaglineText(std::string_view tagline) {
  std::string l = "\xE3 \xFE CK 1.20  \xFE " + std::string(tagline);
  if (l.size() > 80) l.resize(80);
  return l;
}

bool qwkBodyEndsWithTear(std::string_view body) {
  size_t end = body.empty() ? 0 : body.size() - 1;
  size_t start = end > 255 ? end - 255 : 0;
  return body.substr(start, end - start).find("\xE3---") != std::string_view::npos;
}

std::string qwkTaglineLine(std::string_view tagline) {
  std::string l = qwkTaglineText(tagline);
  if (l.size() == 80) {
    l[79] = char(kQwkLineEnd);
  } else {
    l += char(kQwkLineEnd);
  }
  return l;
}

std::string qwkTearForm(std::string_view tagline) {
  std::string e = "\xE3---" + qwkTaglineLine(tagline);
  if (e.size() > 100) e.resize(100);
  return e;
}

QwkBodyBuilder::QwkBodyBuilder(const QwkBodyOptions& options) : options_(options) { out_.reserve(4096); }

void QwkBodyBuilder::emit(std::string_view line) {
  if (options_.dropSeenBy && line.substr(0, 8) == "SEEN-BY:") return;
  if (options_.dropOrigin && line.substr(0, 10) == " * Origin:") return;
  if (!line.empty() && line[0] == '\x01') {
    for (auto [name, value] : {std::pair{std::string_view("\x01MSGID:"), &msgid_},
                               std::pair{std::string_view("\x01REPLY:"), &reply_}}) {
      if (!value->empty() || line.substr(0, name.size()) != name) continue;
      std::string_view v = line.substr(name.size());
      while (!v.empty() && uint8_t(v.front()) <= 32) v.remove_prefix(1);
      while (!v.empty() && uint8_t(v.back()) <= 32) v.remove_suffix(1);
      *value = std::string(v);
    }
    return;
  }
  if (line.size() > 1 && line[1] == '\x01') return;
  if (full_ || out_.size() + line.size() + 1 > kTextLimit) {
    full_ = true;  // the conversion stops at the buffer's end
    return;
  }
  out_.append(line);
  out_ += char(kQwkLineEnd);
}

bool QwkBodyBuilder::add(uint8_t c) {
  if (ended_) return false;
  if (c == '\n') return true;
  if (c == '\r' || c == 0x8D) {
    emit(line_);
    line_.clear();
    breakAt_ = 0;
  } else {
    line_ += char(c);
  }
  if (c == ' ' || c == '-') breakAt_ = line_.size();
  if (line_.size() > kLineWidth) breakLine();
  if (c == 0) ended_ = true;
  return !ended_;
}

size_t QwkBodyBuilder::addText(const uint8_t* text, size_t size) {
  size_t i = 0;
  while (i < size && !ended_) {
    // The line is at most 80 characters here. A run stops before a line
    // end, LF or NUL, or at the character that makes the line too long, so
    // the line breaks where one character at a time would have broken it.
    const size_t start = i;
    const size_t end = std::min(size, i + (kLineWidth + 1 - line_.size()));
    i += runLength(text + i, end - i);
    std::string_view run(reinterpret_cast<const char*>(text + start), i - start);
    if (i < end && (text[i] == '\r' || text[i] == 0x8D)) {
      // A whole line that fits goes out without being collected.
      if (line_.empty()) {
        emit(run);
      } else {
        line_.append(run);
        emit(line_);
        line_.clear();
      }
      breakAt_ = 0;
      ++i;
      continue;
    }
    if (run.empty()) {
      add(text[i++]);  // LF or the NUL
      continue;
    }
    const size_t before = line_.size();
    line_.append(run);
    size_t blank = run.find_last_of(" -");
    if (blank != std::string_view::npos) breakAt_ = before + blank + 1;
    if (line_.size() > kLineWidth) breakLine();
  }
  return i;
}

void QwkBodyBuilder::breakLine() {
  if (breakAt_ > 0) {
    emit(std::string_view(line_).substr(0, breakAt_));
    line_.erase(0, breakAt_);
    breakAt_ = lastBreak(line_);
  } else {
    emit(line_);
    line_.clear();
  }
}

std::string QwkBodyBuilder::finish() {
  emit(line_);
  line_.clear();
  while (!out_.empty()) {
    uint8_t b = uint8_t(out_.back());
    if (b != 0 && b != '\n' && b != '\r' && b != ' ' && b != 0x8D && b != kQwkLineEnd) break;
    out_.pop_back();
  }
  out_ += qwkBodyEndsWithTear(out_) ? qwkTaglineLine(options_.tagline) : qwkTearForm(options_.tagline);
  out_ += char(kQwkLineEnd);
  out_.append((128 - out_.size() % 128) % 128, ' ');
  std::string body = std::move(out_);
  out_.clear();
  return body;
}

std::string convertToQwkBody(const uint8_t* text, size_t size, const QwkBodyOptions& options) {
  QwkBodyBuilder builder(options);
  builder.addText(text, size);
  return builder.finish();
}

}  // namespace carrack

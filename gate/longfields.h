// Names and subjects longer than the 25 characters of a QWK header field,
// carried in header lines at the very start of the body: the QWKE lines
// "To: ", "From: " and "Subject: ", and the suite's own extended subject
// line "\xFF@SUBJECT:" (60 characters and a flag letter). Each line ends
// with the QWK line end 0xE3.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "qwk/qwkheader.h"

namespace carrack {

constexpr size_t kQwkFieldWidth = 25;

// The QWKE lines for the values longer than 25 characters, in the order
// To, From, Subject; empty when every value fits its field.
std::string qwkeLines(std::string_view to, std::string_view from, std::string_view subject);

// What the header lines at the start of a body give.
struct LongFields {
  std::string to, from, subject;  // empty: the header's field stands
  size_t length = 0;              // bytes of the lines, line ends included
};

// Reads the header lines at the start of `body` (raw QWK bytes). A line is
// taken only when its value extends the header field it stands for (it
// begins with the field's text, letter case ignored), so a first line of
// text that merely begins "To:" stays text. Reading stops at the first
// line that is not such a line.
LongFields takeLongFields(std::string_view body, const QwkMessageHeader& header);

}  // namespace carrack

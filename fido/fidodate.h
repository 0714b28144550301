// The date-time text of stored and packed messages, "DD Mon YY  HH:MM:SS".
// It is built from a QWK date and time by fidoDateText (core/text/text.h); this
// reads it back into QWK form.
#pragma once
#include <string>
#include <string_view>

#include "core/text/text.h"

namespace carrack {

struct QwkDateTime {
  std::string date;  // MM-DD-YY
  std::string time;  // HH:MM
};

// Day from characters 1-2, month name 4-6 (upper-cased and looked up in
// "JANFEB...DEC"; "00" when it is not there), year 8-9. A text too short
// for a part gives that part short.
std::string qwkDateOf(std::string_view dateTime);

// Characters 12-16; a one-digit hour ("9:05:") gives "09:05".
std::string qwkTimeOf(std::string_view dateTime);

QwkDateTime qwkDateTimeOf(std::string_view dateTime);

// The date and time of a packed message, in either of the two layouts
// packets carry: "DD Mon YY  HH:MM:SS" (a ':' as 14th character, or a
// digit or blank in front) or "Www DD Mon YY HH:MM" (a weekday in front). The time is the message's own
// hours and minutes after the year, a one-digit hour given a leading zero;
// when no "H:MM" or "HH:MM" follows the year, characters 12 to 16 stand.
QwkDateTime packedDateTimeOf(std::string_view dateTime);

}  // namespace carrack

// Builds the index files of a QWK or REP message file by walking it header
// by header.
#pragma once
#include <cstdint>
#include <string_view>

namespace carrack {

// Appends a record for every message of the message file at `path` to its
// conference index and, when the Soundex code of its upper-cased toName
// equals that of `name1` or `name2`, to PERSONAL.NDX; both next to the
// message file, whose existing records stay in front. The files are built
// aside and put in place when the walk is over, so a stopped walk leaves
// none behind. Index files that end up without records are not made. Shows
// "Generating indexes # " and the conference on the console. A file that
// cannot be opened, lacks block 1 or holds block 1 only is reported on the
// console and ends the run with exit code 1 (RunStop). A header whose
// blockCount has no digits or is 0 is left out, and one whose blockCount
// runs past the end of the file is indexed; after either the walk goes on
// at the next block that looks like a header (a date and time of digits, a
// block count that fits the file), with a status line that names the block.
// A block number past 2^24 (the last one an index record holds exactly)
// ends the walk.
// Returns the number of headers it left out (those without a block count).
uint32_t generateIndexes(std::string_view path, std::string_view name1, std::string_view name2);

// Completes the indexes a packet brought along with the message file at
// `path`: the same walk, and every message whose header block no conference
// index beside it lists (<n>.NDX, as the converters open it) gets a record
// at the end of its conference's index, which is made when missing. One
// status line per conference that had such messages gives their count and
// the first block. Damaged headers that no index lists are named as above;
// those an index lists are left to the reader that follows it. A message
// file that cannot be opened is left to that reader too.
// Returns the number of damaged headers named that lack a block count.
uint32_t completeIndexes(std::string_view path);

}  // namespace carrack

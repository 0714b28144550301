// Member names inside an archive: what may be created from them and which
// patterns select them.
#pragma once
#include <string>
#include <string_view>

namespace carrack::capstan {

struct SafeName {
  // The file name to create inside the destination (the last component of
  // the member path); empty when the member yields no usable name.
  std::string name;
  // The member path was absolute, carried a drive letter or a ".." component.
  bool unsafePath = false;
};

// The flat name a member is unpacked under. Both '/' and '\' separate
// components, since DOS archivers stored either. Control bytes in the name
// become '_', so that no name the suite lists or logs breaks a line.
SafeName safeMemberName(std::string_view memberPath);

// The last component of a member path ('/' or '\' separated).
std::string_view memberBaseName(std::string_view memberPath);

// True when a DOS wildcard pattern selects the member, without regard to
// case: a pattern without a separator is matched against the member's file
// name, one with a separator against the whole path.
bool memberMatches(std::string_view pattern, std::string_view memberPath);


// `name` with "-N" before its extension (the last '.'), N counting from 1:
// another spelling that keeps what the name says it is.
std::string numberedName(std::string_view name, unsigned n);

// The text upper-cased in ASCII, for comparing names as DOS did.
std::string foldName(std::string_view name);

}  // namespace carrack::capstan

/*
 * Turns member paths stored in archives into flat file names and decides which patterns select
 * them. safeMemberName flags paths that could reach outside a destination (a drive letter, a
 * leading separator, a ".." component) and keeps only the last component. memberMatches compares
 * either the base name or the whole normalised path, depending on the pattern. numberedName and
 * foldName give alternative spellings and case-blind keys.
 */
#include "programs/capstan/membername.h"

#include "core/host/wildcard.h"

namespace carrack::capstan {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Path with '\' as '/' and leading separators removed.
std::string normalisedPath(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  // For "\\a\b" the result is "a/b"; a path made only of separators becomes empty.
  size_t lead = out.find_first_not_of('/');
  out.erase(0, lead == std::string::npos ? out.size() : lead);
  return out;
}

}  // namespace

std::string_view memberBaseName(std::string_view memberPath) {
  while (!memberPath.empty() && isSeparator(memberPath.back())) memberPath.remove_suffix(1);
  size_t cut = memberPath.find_last_of("/\\");
  return cut == std::string_view::npos ? memberPath : memberPath.substr(cut + 1);
}

SafeName safeMemberName(std::string_view memberPath) {
  SafeName out;
  std::string_view rest = memberPath;
  // The drive letter is dropped before the other checks, so "C:\x" is flagged both for the drive
  // and for the separator that follows it.
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    out.unsafePath = true;
    rest.remove_prefix(2);
  }
  if (!rest.empty() && isSeparator(rest.front())) out.unsafePath = true;
  size_t i = 0;
  // Using `<=` also visits the component after the last separator, so "a/.." is caught. For
  // "a/../b" the components are "a", ".." and "b". `i = j + 1` passes the end after the final
  // component and stops the loop.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !isSeparator(rest[j])) ++j;
    if (rest.substr(i, j - i) == "..") out.unsafePath = true;
    i = j + 1;
  }
  std::string_view base = memberBaseName(rest);
  // A drive-relative name such as "C:FOO" leaves the name after the colon.
  if (base != "." && base != ".." && base.size() <= 255) out.name = std::string(base);
  for (char& c : out.name) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  }
  return out;
}

std::string numberedName(std::string_view name, unsigned n) {
  size_t dot = name.find_last_of('.');
  // A dot at position 0 is not an extension: ".profile" with 2 gives ".profile-2", "a.tar.gz" with
  // 1 gives "a.tar-1.gz", and "README" gives "README-1".
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  return std::string(name.substr(0, dot)) + "-" + std::to_string(n) + std::string(name.substr(dot));
}

bool memberMatches(std::string_view pattern, std::string_view memberPath) {
  // A pattern without a separator sees only the base name, so "*.TXT" selects "docs/a.txt".
  if (pattern.find_first_of("/\\") == std::string_view::npos) {
    return dosWildcardMatch(pattern, memberBaseName(memberPath));
  }
  return dosWildcardMatch(normalisedPath(pattern), normalisedPath(memberPath));
}

std::string foldName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Only ASCII a–z change; bytes of 128 and above are left as they are.
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  }
  return out;
}

}  // namespace carrack::capstan

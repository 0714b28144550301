/*
 * Converts FidoNet packets, loose or unpacked from bundles, into QWK messages written to a
 * PacketSink. run picks the directories, unpackBundles extracts each bundle into a fresh staging
 * directory, and readPackets passes each new packet to readPacket, which maps area lines to
 * conferences through lookUp and writes each converted message the duplicate set has not seen.
 * read_ keys files by inode, size and times so none is read twice in a pass, and consumed inputs
 * are noted for removal in the journal. Packets with a wrong password and truncated or unreadable
 * inputs are renamed to .bad names.
 */
#include "gate/packetpass.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/config/areawalk.h"
#include "core/config/config.h"
#include "core/files/filehelpers.h"
#include "core/commit/outputfile.h"
#include "core/host/dirsearch.h"
#include "core/host/hostpath.h"
#include "core/run/packetfetch.h"
#include "core/frame/runframe.h"
#include "core/frame/stopsignals.h"
#include "core/text/text.h"
#include "fido/bundle.h"
#include "fido/packetreader.h"
#include "gate/longfields.h"
#include "gate/qwkbody.h"

namespace carrack {
namespace {

// Starting value of the current area: nothing is reported for it, and the first message whose area
// line differs from it begins the first area.
constexpr std::string_view kNoArea = "%%%CARRACK%%%";
// How much of an area line is kept as the current area, shown in reports and used in duplicate
// keys.
constexpr size_t kAreaLineKept = 25;
// Lookups remembered at once; a packet of more areas only looks some up again.
constexpr size_t kLookupsKept = 1024;

// Pads with blanks or cuts to exactly width: padded("ab", 4) is "ab  ", padded("abcdef", 4) is
// "abcd".
std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Feeds the rest of the current text into the builder straight from the
// reader's buffer, a run of bytes at a time.
void convertText(PacketReader& reader, QwkBodyBuilder& builder) {
  // While the buffered bytes are spent, characters come one at a time through nextTextChar; once
  // the buffer holds bytes, the builder takes a whole run of them in one call.
  while (!reader.textEnded) {
    if (reader.next >= reader.filled) {
      int c = nextTextChar(reader);
      if (c == kEndOfPacket) {
        reader.textEnded = true;
        break;
      }
      builder.add(uint8_t(c));
      continue;
    }
    const uint8_t* at = reader.buffer + reader.next;
    size_t available = size_t(reader.filled - reader.next);
    size_t taken = builder.addText(at, available);
    reader.next = uint16_t(reader.next + taken);
    // A run ending with the NUL that closes packed message text ends the text.
    if (taken > 0 && at[taken - 1] == 0) reader.textEnded = true;
    if (taken < available && !reader.textEnded) {
      // The builder stopped short only at the text's end.
      reader.textEnded = true;
    }
  }
}

// The directory part of a DOS pattern, as given.
std::string patternDirectory(const std::string& pattern) {
  // Everything up to the last '\', '/' or ':': "C:\IN\*.SU?" gives "C:\IN\", a bare "*.SU?" gives
  // an empty string.
  size_t cut = pattern.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
}

// The lines for the messages of one area line: those written, and those
// its conference 65535 skips, which leave with the packet.
void reportArea(const std::string& areaLine, uint32_t written, uint32_t skipped) {
  statusLine("+ " + std::to_string(written) + " messages processed for " + areaLine);
  if (skipped > 0) {
    statusLine("! " + std::to_string(skipped) + " messages not converted for " + areaLine + ": conference 65535 skips them");
  }
}

}  // namespace

std::vector<std::string> packetPassUsage(std::string_view program) {
  return {
      "Usage:",
      "",
      "  " + std::string(program) + " BBS_ID {/IN/OUT} [/SWAP/NS/EMS/FS]",
      "",
      " /IN   = Look for .PKT in inbound directory",
      " /OUT  = Look for .PKT in outbound directory",
      "",
      " /SWAP = Swap out to disk when executing compressor",
      " /EMS  = Swap to EMS instead of disk when shelling out",
      " /FS   = Use Full Screen mode when executing compressor",
      " /NS   = Don't compress/decompress mail packets",
      " /NoSEENBY = Strip out 'SEEN-BY: ' lines",
      " /NoOrigin = Strip out '* Origin: ' lines",
      " /FSPEC:ArcSpec;PktSpec = See CARRACK.DOC (Default = *;*.PKT)",
      "",
  };
}

void parseFileSpecs(std::string_view argument, FileSpecs& specs) {
  // A ';' at 1-based position 8 or earlier, as in "/FSPEC:;*.PKT", leaves specs as they were.
  size_t p = argument.find(';');
  // Positions as the switch text counts them, from 1.
  if (p == std::string_view::npos || p + 1 <= 8) return;
  size_t start = argument.find("FSPEC:");
  // Without "FSPEC:" in the text the archive spec starts at index 7, as it would after "/FSPEC:".
  start = start == std::string_view::npos ? 7 : start + 6;
  if (start > p) return;
  // At most 64 characters of archive spec are taken, then cut after the first dot or given one:
  // "*.SU?" and "*" both become "*.", to which run appends weekday text and '?'.
  std::string arc(argument.substr(start, std::min<size_t>(p - start, 64)));
  size_t dot = arc.find('.');
  if (dot == std::string::npos) {
    arc += ".";
  } else {
    arc.resize(dot + 1);
  }
  specs.arcSpec = arc;
  specs.pktSpec = std::string(argument.substr(p + 1, 13));
}

PacketPassOptions packetPassOptions(const std::vector<std::string>& switches, std::string swapName,
                                    TaglineUse taglineUse) {
  PacketPassOptions options;
  options.swapName = std::move(swapName);
  options.taglineUse = taglineUse;
  scanSwitches(switches, [&](const std::string& arg) {
    if (arg.find("FSPEC:") != std::string::npos) parseFileSpecs(arg, options.specs);
  });
  options.outbound = hasSwitch("/OUT");
  options.noCompress = runState().noCompress;
  options.dropSeenBy = hasSwitch("/NOSEENBY");
  options.dropOrigin = hasSwitch("/NOORIGIN");
  options.qwkeLines = host().qwkeLines() == 0;
  return options;
}

// The identity is the inode and size fstat gives, kept in the fields named hash and size for
// outputInPlace to compare.
bool outputIdentity(int fd, PacketIdentity& identity) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  identity = {uint64_t(st.st_ino), uint64_t(st.st_size)};
  return true;
}

// True only when the resolved path is a regular file with the same inode and size; an unresolved
// path or a failing stat gives false.
bool outputInPlace(std::string_view dosPath, const PacketIdentity& identity) {
  auto path = resolveExisting(dosPath);
  struct stat st;
  return path && stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_ino) == identity.hash &&
         uint64_t(st.st_size) == identity.size;
}

bool fileIdentity(std::string_view dosPath, PacketIdentity& identity) {
  auto path = resolveExisting(dosPath);
  struct stat st;
  if (!path || stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  identity = {uint64_t(st.st_ino), uint64_t(st.st_size)};
  return true;
}

QwkMessageHeader commonHeader(const PassMessage& message) {
  const PackedMessage& packed = *message.packed;
  QwkMessageHeader header;
  header.bytes.fill(' ');
  // Status '*' follows bit 0 of the packed message's attribute; names and subject are cut to the
  // 25 characters the header holds.
  header.setStatus((packed.header.attribute() & 1) ? '*' : ' ');
  header.setMessageNumber("");
  header.setDate(message.when.date);
  header.setTime(message.when.time);
  header.setToName(packed.toUserName.substr(0, 25));
  header.setFromName(packed.fromUserName.substr(0, 25));
  header.setSubject(packed.subject.substr(0, 25));
  header.setPassword("");
  header.setReferenceNumber("");
  header.setActiveFlag(0xE1);
  header.setConferenceNumber(uint16_t(message.conference->conference));
  header.setLogicalNumber(0);
  header.setNetTag('*');
  return header;
}

// Always 76 characters: from-name 25, to-name 25 and subject 26, each padded or cut.
std::string progressText(const QwkMessageHeader& header) {
  return padded(header.fromName(), 25) + padded(header.toName(), 25) + padded(header.subject(), 26);
}

PacketPass::PacketPass(const PacketPassOptions& options, PacketSink& sink, ConsumeJournal& journal)
    : options_(options), sink_(sink), journal_(journal) {
}

// A failed journal note halts the run with exit code 1 instead of going on.
void PacketPass::journal(bool ok) {
  if (!ok) {
    statusLine("! Unable to note what the run consumes - disk may be full!");
    haltRun(1);
  }
}

// Keys a file by inode, size, change time in nanoseconds and modification seconds, so a file
// rewritten under one name gets a new key; lstat makes a symbolic link fail the regular-file test.
bool PacketPass::keyOf(const std::string& hostPath, FileKey& key, uint64_t& inode) const {
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  inode = uint64_t(st.st_ino);
  key = FileKey(inode, uint64_t(st.st_size), int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                int64_t(st.st_mtim.tv_sec));
  return true;
}

// Checks each visible match and reports each truncated packet by name; hidden entries are not
// checked.
bool PacketPass::wholePacketsIn(const std::string& pattern) {
  bool whole = true;
  forEachMatching(pattern, [&](const DirEntry& e) {
    if (e.hidden || packetIsWhole(e.path)) return true;
    statusLine("! Truncated packet: " + e.name);
    whole = false;
    return true;
  });
  return whole;
}

// True when some visible regular file matching the pattern has a key not yet in read_; the
// callback returns false at the first such file.
bool PacketPass::unreadPacketsIn(const std::string& pattern) {
  bool found = false;
  forEachMatching(pattern, [&](const DirEntry& e) {
    FileKey key;
    uint64_t inode;
    if (e.hidden || !keyOf(e.path, key, inode) || read_.count(key)) return true;
    found = true;
    return false;
  });
  return found;
}

void PacketPass::openOutput() {
  if (outputOpen_) return;
  sink_.openOutput();
  outputOpen_ = true;
}

uint32_t PacketPass::readPackets(const std::string& pattern, bool consume) {
  openOutput();
  const std::string output = resolveForCreate(options_.outputPath);
  // Listed first: reading deletes nothing, but the archiver of a later
  // bundle may add to the directory.
  std::vector<DirEntry> found = findMatching(pattern);
  uint32_t count = 0;
  for (const DirEntry& e : found) {
    if (e.hidden || e.path == output) continue;
    FileKey key;
    uint64_t inode;
    // Only regular files: a link or a directory of that name is not ours.
    if (!keyOf(e.path, key, inode) || read_.count(key)) continue;
    // Recorded before the truncation check, so a packet put aside is not tried again this pass;
    // bundle copies were already checked by wholePacketsIn.
    read_.insert(key);
    if (consume && !packetIsWhole(e.path)) {
      // Nothing of it is converted, so that, mended, it can be tossed whole.
      putAside(e.path, e.path, "Truncated packet");
      continue;
    }
    readPacket(e.path, inode, consume);
    ++count;
  }
  return count;
}

void PacketPass::readPacket(const std::string& hostPath, uint64_t inode, bool consume) {
  checkForStop();
  // Held in an optional so the reader can be ended before a wrong-password packet is set aside and
  // before its removal is noted.
  std::optional<PacketReader> holder;
  holder.emplace();
  PacketReader& reader = *holder;
  openPacket(reader, hostPath);
  sink_.beginPacket();
  std::string current(kNoArea);
  uint32_t areaCount = 0, packetCount = 0, skipped = 0, packetDuplicates = 0;
  ConferenceChoice choice;
  std::string conferenceText;
  PacketHeader header;
  readPacketHeader(reader, header);
  const std::string password = host().packetPassword();
  // An empty host password accepts every packet; otherwise a mismatch sets the whole packet aside
  // with none of its messages read.
  if (!password.empty() && !packetPasswordMatches(header, password)) {
    holder.reset();
    setAside(hostPath, consume);
    return;
  }
  PackedMessage packed;
  std::string areaLine;
  QwkBodyOptions bodyOptions;
  bodyOptions.dropSeenBy = options_.dropSeenBy;
  bodyOptions.dropOrigin = options_.dropOrigin;
  while (readMessageHead(reader, packed, areaLine)) {
    checkForStop();
    // On a change of area line the last area's counts are reported and the new one is looked up
    // once; its choice and tagline then serve all its messages.
    if (areaLine != current) {
      if (current != kNoArea) reportArea(current, areaCount, skipped);
      areaCount = skipped = 0;
      current = areaLine.substr(0, kAreaLineKept);
      choice = lookUp(areaLine);
      conferenceText = std::to_string(choice.conference);
      bodyOptions.tagline = choice.tagline;
    }
    if (choice.skip()) {
      // Its text is still read past so the next message head is found.
      skipText(reader);
      ++skipped;
      continue;
    }
    QwkBodyBuilder builder(bodyOptions);
    // Readers that know QWKE show the whole names and subject from these.
    if (options_.qwkeLines) builder.startWith(qwkeLines(packed.toUserName, packed.fromUserName, packed.subject));
    // A subject beyond the header's 25 characters also goes into an extended subject line: 0xFF
    // "@SUBJECT:", the subject padded or cut to 60, "N" and CR.
    if (packed.subject.size() > 25) {
      std::string line = "\xFF@SUBJECT:" + padded(packed.subject, 60) + "N\r";
      for (char& c : line) {
        // The line stays one line whatever the subject holds.
        if (c == '\r' || c == '\n' || c == '\x8D' || c == 0) c = ' ';
      }
      line.back() = '\r';
      builder.addText(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    }
    convertText(reader, builder);
    PassMessage message;
    message.packed = &packed;
    message.conference = &choice;
    message.conferenceText = conferenceText;
    message.msgid = builder.msgid();
    message.reply = builder.reply();
    std::string upper = packed.dateTime;
    upperCase(upper);
    message.when = packedDateTimeOf(upper);
    message.body = builder.finish();
    if (builder.cut()) {
      statusLine("! Message text cut to fit a QWK message: " + current + ", from " + packed.fromUserName + ", " +
                 packed.subject);
    }
    // With a duplicate set, the key joins area, MSGID, names, subject, packed date and converted
    // body; a match skips the message and counts in both duplicate totals.
    if (options_.dupes &&
        options_.dupes->seenOrAdd(dupeKey(current, message.msgid, packed.fromUserName, packed.toUserName,
                                          packed.subject, packed.dateTime, message.body))) {
      statusLine("! Duplicate message skipped: " + current + ", from " + packed.fromUserName + ", " + packed.subject);
      ++duplicates_;
      ++packetDuplicates;
      continue;
    }
    sink_.writeMessage(message);
    // Remembered for extraConferences, which lists the lost-mail and netmail conferences only when
    // a message went to them.
    wroteLost_ = wroteLost_ || choice.lost;
    wroteNetmail_ = wroteNetmail_ || choice.netmail;
    ++areaCount;
    ++packetCount;
  }
  // The packet goes once what was made of it is in place.
  holder.reset();
  // Only loose packets are noted for removal here; a bundle's copies go with the staging
  // directory, the bundle itself being noted in unpackBundles.
  if (consume) journal(journal_.removeInput(hostPath, inode));
  ++packetsRead_;
  if (current != kNoArea) reportArea(current, areaCount, skipped);
  statusLine("= Total messages processed: " + std::to_string(packetCount));
  if (packetDuplicates > 0) statusLine("= Duplicates skipped: " + std::to_string(packetDuplicates));
}

std::vector<ExtraConference> PacketPass::extraConferences() const {
  std::vector<ExtraConference> extra;
  if (wroteLost_) extra.push_back({uint16_t(host().lostMsgsConf()), "Lost mail (no area)"});
  if (wroteNetmail_) extra.push_back({uint16_t(host().netmailConf()), "NetMail"});
  return extra;
}

void PacketPass::setAside(const std::string& hostPath, bool consume) {
  namespace fs = std::filesystem;
  const fs::path from(hostPath);
  // A loose packet stays where it lay; a copy unpacked from a bundle goes
  // beside the bundle, which is consumed with the run.
  const fs::path dir = consume ? from.parent_path() : fs::path(bundleDir_);
  // The first name not present among stem.bad, stem.b01 up to stem.b99 is taken; symlink_status
  // makes a dangling link count as present.
  std::string stem = from.stem().string();
  fs::path to = dir / (stem + ".bad");
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(to, ec)) && n < 100; ++n) {
    to = dir / (stem + ".b" + (n < 10 ? "0" : "") + std::to_string(n));
  }
  fs::rename(from, to, ec);
  // rename cannot move across file systems, as from a work-directory copy to the bundle's
  // directory; then the file is copied and the original removed.
  if (ec == std::errc::cross_device_link) {
    ec.clear();
    if (fs::copy_file(from, to, fs::copy_options::none, ec)) fs::remove(from, ec);
  }
  ++setAside_;
  if (ec) {
    statusLine("! Wrong packet password: " + hostPath + " - unable to set it aside: " + ec.message());
    return;
  }
  statusLine("! Wrong packet password - set aside as " + to.string());
}

// A line without an area tag is netmail and gets the host's netmail conference; a tag is matched
// against each area name of the BBS's .PNT file, cut to 25 characters and upper-cased, first match
// winning; no match gives the lost-mail conference. Taglines are cut to 65 characters.
ConferenceChoice PacketPass::lookUp(std::string_view areaLine) {
  ConferenceChoice choice;
  std::optional<std::string> tag = areaTagOf(areaLine);
  if (!tag) {
    choice.conference = host().netmailConf();
    choice.netmail = true;
    choice.tagline = taglineFor(options_.taglineUse, config(), host(), 0).substr(0, 65);
    return choice;
  }
  auto known = lookups_.find(*tag);
  if (known == lookups_.end()) {
    bool found = false;
    readAreas(host().bbsId() + ".PNT", 200, [&](const AreaRecord& area, uint32_t) {
      if (found) return;
      std::string name = area.areaName().substr(0, 25);
      upperCase(name);
      if (name != *tag) return;
      found = true;
      choice.conference = area.confNumber();
      choice.tagline = taglineFor(options_.taglineUse, config(), host(), area.taglineNumber()).substr(0, 65);
    });
    if (!found) {
      choice.conference = host().lostMsgsConf();
      choice.tagline = taglineFor(options_.taglineUse, config(), host(), 0).substr(0, 65);
      choice.lost = true;
    }
    // A full cache is emptied whole; lost lookups are cached too, so their warning below comes
    // again at each change to that area.
    if (lookups_.size() >= kLookupsKept) lookups_.clear();
    known = lookups_.emplace(*tag, choice).first;
  }
  if (known->second.lost) statusLine("! Unable to locate conference number for: " + *tag);
  return known->second;
}

// Moves the file to a .bad name in its own directory, chosen as in setAside; the report joins the
// shown name's directory with the new name, e.g. "C:\IN\ABC.SU0 is now C:\IN\ABC.bad".
void PacketPass::putAside(const std::string& hostPath, const std::string& shown, const std::string& what) {
  namespace fs = std::filesystem;
  const fs::path from(hostPath);
  const fs::path dir = from.parent_path();
  const std::string stem = from.stem().string();
  fs::path to = dir / (stem + ".bad");
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(to, ec)) && n < 100; ++n) {
    to = dir / (stem + ".b" + (n < 10 ? "0" : "") + std::to_string(n));
  }
  ++setAside_;
  fs::rename(from, to, ec);
  if (ec) {
    statusLine("! " + what + " could not be set aside: " + shown + ": " + ec.message());
    return;
  }
  const size_t cut = shown.find_last_of("\\/:");
  const std::string shownDir = cut == std::string::npos ? std::string() : shown.substr(0, cut + 1);
  statusLine("! " + what + " set aside: " + shown + " is now " + shownDir + to.filename().string());
}

void PacketPass::clearStaging() {
  stage_.remove();
  stagingDir_.clear();
}

void PacketPass::unpackBundles(const std::string& pattern) {
  const std::string dir = patternDirectory(pattern);
  std::vector<DirEntry> bundles = findMatching(pattern);
  for (const DirEntry& e : bundles) {
    FileKey key;
    uint64_t inode;
    // Bundles are not keyed in read_; hidden entries and anything but a regular file are skipped.
    if (e.hidden || !keyOf(e.path, key, inode)) continue;
    checkForStop();
    std::string bundle = dir + e.name;
    // A name that reads as an option stays a name for the archiver.
    if (dir.empty()) bundle = "./" + bundle;
    // Each bundle is unpacked into a directory of its own: its packets are
    // copies of what the bundle holds, never mixed with another's.
    // The directory is the run's own, made fresh (never a link someone
    // planted); a stopped run's is removed by the next once it is gone.
    clearStaging();
    if (!stage_.make(config().workDir())) {
      statusLine("! Unable to unpack into " + config().workDir() + ": " + strerror(errno));
      haltRun(1);
    }
    stagingDir_ = stage_.path();
    const std::string packets = stagingDir_ + options_.specs.pktSpec;
    // A bundle that cannot be read would stop every later run here: it goes
    // aside, and the run goes on with the others. A failure that is not
    // the bundle's (a full disk) stops the run and keeps it for the next.
    switch (tryFetchPacket(options_.swapName, hostCompressor(config(), host()).decompressCommand(), bundle, "*.*",
                           stagingDir_)) {
      case FetchResult::kUnpacked:
        break;
      case FetchResult::kUnreadable:
        clearStaging();
        putAside(e.path, bundle, "Unreadable bundle");
        continue;
      case FetchResult::kFailed:
        endRun(1);
    }
    // A bundle without new packets is left in place and not noted as consumed.
    if (!unreadPacketsIn(packets)) {
      statusLine("! Mail packets not found in: " + bundle);
      clearStaging();
      continue;
    }
    // One truncated packet puts the whole bundle aside, with none of its packets read.
    if (!wholePacketsIn(packets)) {
      clearStaging();
      putAside(e.path, bundle, "Unreadable bundle");
      continue;
    }
    // The bundle goes once what was made of its packets is in place; until
    // then it can be unpacked again, so the copies need not stay.
    openOutput();
    journal(journal_.removeInput(e.path, inode));
    bundleDir_ = std::filesystem::path(e.path).parent_path().string();
    readPackets(packets, false);
    clearStaging();
  }
}

// With /NS, packets are read straight from the work directory, and false comes only when none
// there is new; otherwise each weekday's bundles are unpacked and loose packets read in the packet
// directory, its zone directory and, for /OUT, the other zone directories beside it.
bool PacketPass::run() {
  const std::string workDir = config().workDir();
  const FileSpecs& specs = options_.specs;
  if (options_.noCompress) {
    if (!unreadPacketsIn(workDir + specs.pktSpec)) {
      statusLine("! - No mail packets found!");
      return false;
    }
    readPackets(workDir + specs.pktSpec, true);
    return true;
  }
  const std::string d = options_.outbound ? config().outboundPktDir() : config().inboundPktDir();
  // An archive spec holding a directory is used as given for the main directory, and zone
  // directories then search "*." instead.
  const bool arcHasDir = specs.arcSpec.find_first_of("\\:/") != std::string::npos;
  const std::string b = arcHasDir ? specs.arcSpec : d + specs.arcSpec;
  // Seven patterns, one per weekday: archive spec, weekday text, then '?' for one more character.
  for (int day = 0; day < 7; ++day) unpackBundles(b + std::string(weekdayAbbreviation(day)) + "?");
  if (unreadPacketsIn(d + specs.pktSpec)) readPackets(d + specs.pktSpec, true);
  const std::string z = zoneDirectory(d, options_.outbound ? host().hostZone() : host().destZone());
  const std::string zb = arcHasDir ? z + "*." : z + specs.arcSpec;
  for (int day = 0; day < 7; ++day) unpackBundles(zb + std::string(weekdayAbbreviation(day)) + "?");
  if (unreadPacketsIn(z + specs.pktSpec)) readPackets(z + specs.pktSpec, true);
  if (options_.outbound) {
    // The mailer's outbound holds other zones' mail in zone directories
    // beside it; the one read above is not read again.
    std::error_code ec;
    const std::string zoneRead = resolveExisting(z).value_or(std::string());
    for (const std::string& other : zoneDirectoriesBeside(d)) {
      if (!zoneRead.empty() && std::filesystem::equivalent(zoneRead, other, ec)) continue;
      const std::string ob = arcHasDir ? other + "*." : other + specs.arcSpec;
      for (int day = 0; day < 7; ++day) unpackBundles(ob + std::string(weekdayAbbreviation(day)) + "?");
      if (unreadPacketsIn(other + specs.pktSpec)) readPackets(other + specs.pktSpec, true);
    }
  }
  return true;
}

}  // namespace carrack

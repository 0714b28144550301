#include "programs/drydock/drydock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include "core/areawalk.h"
#include "core/childrunner.h"
#include "core/config.h"
#include "core/converterscreen.h"
#include "core/dosfile.h"
#include "core/filehelpers.h"
#include "core/helpswitches.h"
#include "core/host/dirsearch.h"
#include "core/host/hostpath.h"
#include "core/packetfetch.h"
#include "core/progressline.h"
#include "core/runframe.h"
#include "core/screen.h"
#include "core/text.h"
#include "fido/area.h"
#include "fido/storedmessage.h"
#include "qwk/indexgenerator.h"
#include "qwk/messagereader.h"
#include "qwk/qwkheader.h"
#include "qwk/qwkindex.h"

namespace carrack {
namespace {

constexpr const char* kSwapName = "DRYDOCK.$W$";
constexpr uint32_t kFirstPartMax = (kMaxBodyBlocks - 2) * 128 + 1;

constexpr const char* kTitle = "Carrack 1.20 (DRYDOCK)";

const std::vector<std::string> kUsage = {
    "Usage:",
    "",
    "  DRYDOCK BBS_ID [/SWAP/NS/EMS/FS]",
    "",
    " /SWAP  = Swap out to disk when executing compressor",
    " /EMS   = Swap to EMS instead of disk when shelling out",
    " /FS    = Use Full Screen mode when executing compressor",
    " /NS    = Don't un-compress QWK packet",
    " /MULTI = Processes multiple packets found",
    " /TAG   = Append Origin & Seen-By line to messages",
};

struct Run {
  bool tag = false;
  bool multi = false;
  NamePair tf, tt;
  PackedDateTime arrival;
  uint32_t total = 0;
  std::string workDir;
  QwkMessageReader messages;
  std::unique_ptr<char[]> text;  // one stored message as written
};

// DRYDOCK's own stops end with its closing line.
[[noreturn]] void stop(int exitCode) {
  closeRunLog("* DRYDOCK stopped processing: " + runState().bbsId);
  endRun(exitCode);
}

// Every `from` in the bytes becomes `to`; memchr finds them far faster than
// a test of every byte.
void replaceByte(char* p, size_t n, char from, char to) {
  char* end = p + n;
  while (char* at = static_cast<char*>(memchr(p, from, size_t(end - p)))) {
    *at = to;
    p = at + 1;
  }
}

// QWK line ends become CR, NULs blanks.
void toFidoLines(char* p, size_t n) {
  replaceByte(p, n, '\xE3', '\r');
  replaceByte(p, n, '\0', ' ');
}
void toFidoLines(std::string& s) { toFidoLines(s.data(), s.size()); }

// The sender or addressee as stored: trimmed, proper case, then the name
// pair's replacement.
std::string storedName(const std::string& raw, const NamePair& pair) {
  std::string name = qwkPersonName(raw);
  return name == pair.fromText ? pair.toText : name;
}

// Writes the whole message file; a short write stops the run.
void writeMessageFile(const std::string& path, const char* bytes, size_t size) {
  std::string host = hostPath(path);
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    statusLine("! OMSGS - Unable to create " + path + ": " + strerror(errno));
    stop(1);
  }
  size_t done = 0;
  while (done < size) {
    ssize_t w = write(fd, bytes + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += size_t(w);
  }
  close(fd);
  if (done < StoredMessageHeader::kSize) {
    statusLine("! OMSGS - Write error!!  Your hard drive may be full");
    stop(1);
  }
  if (done < size) {
    statusLine("! PMSGS - Write error!!  Your hard drive may be full");
    stop(1);
  }
}

void tossMessage(Run& run, const AreaRecord& area, const QwkMessageHeader& qwk, const std::string& path,
                 const std::string& tearAndOrigin) {
  int32_t b = qwk.bodyBlocks();
  StoredMessageHeader header;
  header.setFromUserName(storedName(qwk.fromName(), run.tf));
  header.setToUserName(storedName(qwk.toName(), run.tt));
  header.setSubject(qwk.subject());
  header.setDateTime(fidoDateText(qwk.date(), qwk.time()));
  header.setImportMark();
  header.setDateWritten(packedFromQwk(qwk.date(), qwk.time()));
  header.setDateArrived(run.arrival);
  uint16_t attributes = area.areaAttributes();
  if (qwk.isPrivate()) attributes = bitSet(attributes, 0, true);
  header.setAttribute(attributes);

  char* out = run.text.get();
  memcpy(out, header.data(), StoredMessageHeader::kSize);
  size_t size = StoredMessageHeader::kSize;

  TailSplit split = splitForTail(b);
  if (split.firstLength > 0) {
    uint32_t got = run.messages.readBody(out + size, split.firstLength);
    if (got < split.firstLength) {
      statusLine("! PMSGS - Unexpected end of MESSAGES.DAT!");
      stop(0);
    }
    toFidoLines(out + size, got);
    size += got;
  }
  std::string tail;
  if (split.tailLength > 0) {
    tail = run.messages.readBodyText(split.tailLength);
    if (tail.size() < split.tailLength) {
      statusLine(b >= 2 ? "! PMSGS2A - Unexpected end of MESSAGES.DAT!"
                        : "! PMSGS2B - Unexpected end of MESSAGES.DAT!");
      stop(b >= 2 ? 1 : 0);
    }
    tail = drydockTail(tail, b);
  }
  std::string closing = tail;
  if (run.tag) {
    const HostRecord& h = host();
    closing += tearAndOrigin + "\r";
    closing += "SEEN-BY: " + std::to_string(h.hostZone()) + ":" + std::to_string(h.hostNet()) + "/" +
               std::to_string(h.hostNode()) + "\r";
    closing += '\0';
  }
  closing += "\r";
  closing += '\0';
  memcpy(out + size, closing.data(), closing.size());
  size += closing.size();
  writeMessageFile(path, out, size);
  showProgress(messageProgressText(header.fromUserName(), header.toUserName(), qwk.subject(),
                                   qwk.statusLetter()));
}

void tossArea(Run& run, AreaRecord& area) {
  const std::string conf = std::to_string(area.confNumber());
  const std::string label = conf + " - " + area.areaName();
  statusLine(("\xFE Processing area # " + label).substr(0, 78));
  std::string tagline = taglineFor(TaglineUse::Drydock, config(), host(), area.taglineNumber()).substr(0, 65);
  std::string tearAndOrigin = ("\r--- Carrack 1.20 \r * Origin: " + tagline).substr(0, 128);

  ConferenceIndex index;
  if (!index.open(run.workDir, area.confNumber())) {
    statusLine("! No messages in area # " + label);
    return;
  }
  const std::string areaPath = area.areaPath();
  // The area directory is looked up once; the messages go straight into it.
  std::string dir = areaPath;
  if (auto resolved = resolveExisting(areaPath)) {
    dir = *resolved;
    if (!dir.empty() && dir.back() != '/') dir += '/';
  }
  uint32_t next = lastMessageNumber(areaPath);
  uint32_t count = 0;
  int32_t block;
  QwkMessageHeader qwk;
  while (index.next(block)) {
    switch (run.messages.readHeader(block, kMaxBodyBlocks, qwk)) {
      case HeaderRead::kOutOfLimit:
        stop(0);
      case HeaderRead::kShort:
        // An index record past the end: there is no header to convert.
        statusLine("! PMSGS - Unexpected end of MESSAGES.DAT!");
        stop(0);
      case HeaderRead::kOk:
        break;
    }
    ++next;
    std::string path = dir + std::to_string(next) + ".msg";
    tossMessage(run, area, qwk, path, tearAndOrigin);
    ++count;
  }
  index.close();
  area.setLastImported(next);
  statusLine("+ Tossed " + std::to_string(count) + " messages to area # " + label);
  run.total += count;
}

void processPacket(Run& run, const std::string& packet) {
  const std::string& id = runState().bbsId;
  if (!runState().noCompress) {
    fetchPacket(kSwapName, hostCompressor(config(), host()).decompressCommand(), packet, "MESSAGES.DAT *.NDX",
                run.workDir);
  }
  const std::string messagesPath = run.workDir + "MESSAGES.DAT";
  if (!fileExists(run.workDir + "*.NDX")) {
    generateIndexes(messagesPath, config().userName(), config().userName());
  }
  if (!run.messages.open(messagesPath)) {
    statusLine("! Error occured on reading MESSAGES.DAT");
    stop(1);
  }
  const std::string pointers = id + ".PNT";
  const std::string working = id + ".PN0";
  copyFile(pointers, working);
  if (!updateAreasInPlace(working, 200, [&](AreaRecord& area) { tossArea(run, area); })) {
    statusLine("! OUTPNT - Error opening " + working);
    stop(1);
  }
  deleteFile(pointers);
  if (!renameFile(working, pointers)) statusLine("! INPNT - Error occured while updating message pointers!");
  run.messages.close();
  deleteFile(messagesPath);
  deleteMatching(run.workDir + "*.NDX");
}

}  // namespace

std::string drydockFirstPart(std::string_view raw) {
  std::string s(raw);
  toFidoLines(s);
  return s;
}

std::string drydockTail(std::string_view raw, int bodyBlocks) {
  std::string tail(raw);
  if (bodyBlocks >= 2) {
    toFidoLines(tail);
    trimRight(tail);
  } else {
    size_t nul = tail.find('\0');
    if (nul != std::string::npos) tail.resize(nul);
    trimRight(tail);
    for (char& c : tail) {
      if (c == '\xE3') c = '\r';
    }
    while (!tail.empty() && tail.back() == '\r') tail.pop_back();
  }
  size_t tear = tail.find("\r---");
  if (tear != std::string::npos) tail.replace(tear + 1, 3, "\\-\\");
  return tail;
}

int runDrydock(const std::vector<std::string>& args) {
  if (answerHelpSwitch(args, kTitle, kUsage)) return 0;
  initWindows();
  initChildRunner();
  drawConverterScreen(kTitle, "QWK => FidoNet(tm) EchoMail Processor");
  if (args.empty()) {
    showUsage(kUsage);
    return 99;
  }
  RunState& state = runState();
  state.bbsId = takeBbsId(args[0]);
  openRunLog("* DRYDOCK started processing: " + state.bbsId);
  loadConfig();
  findHost(state.bbsId, 1);

  Run run;
  scanSwitches(std::vector<std::string>(args.begin() + 1, args.end()));
  run.tag = hasSwitch("/TAG");
  run.multi = hasSwitch("/MULTI");
  run.tf = state.tf;
  run.tt = state.tt;
  for (std::string* s : {&run.tf.fromText, &run.tf.toText, &run.tt.fromText, &run.tt.toText}) properCase(*s);
  run.arrival = packedNow();
  run.workDir = config().workDir();
  run.text.reset(new char[StoredMessageHeader::kSize + kFirstPartMax + 1024]);

  const std::string base = config().qwkDir() + state.bbsId;
  if (run.multi && !state.noCompress) {
    // Listed first: unpacking writes into other directories only, but the
    // list must not change under the loop.
    std::vector<std::string> packets;
    for (const DirEntry& e : findMatching(base + ".QW*")) {
      if (!e.directory) packets.push_back(config().qwkDir() + e.name);
    }
    for (const std::string& packet : packets) processPacket(run, packet);
  } else {
    processPacket(run, base + ".QWK");
  }
  statusLine("= Total messages processed: " + std::to_string(run.total));
  closeRunLog("* DRYDOCK stopped processing: " + state.bbsId);
  return 0;
}

}  // namespace carrack

/*
 * Runs three full-screen editors over the shared configuration record: general settings, four
 * compressor slots and ten tagline pairs. Each editor loads the configuration from the program
 * directory and draws every field in show mode. It then hands control to fieldCycle, which edits
 * one field at a time until a key other than Up or Down leaves it. Any leaving key except Esc
 * saves through saveOrComplain. setProgramDirectory sets the directory each editor loads from.
 */
#include "programs/rigging/configeditors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/config/config.h"
#include "core/files/dosfile.h"
#include "core/host/hostfs.h"
#include "core/host/hostpath.h"
#include "core/screen/screen.h"
#include "programs/rigging/desktop.h"
#include "programs/rigging/dialogs.h"
#include "programs/rigging/fields.h"
#include "programs/rigging/helpscreens.h"

namespace carrack {
namespace {

// Set by setProgramDirectory and read by each editor when it loads the configuration.
std::string gProgramDir;

bool isUpDown(KeyCode k) { return k == keys::up || k == keys::down; }

// Saves, or says why it could not; the old file then stays as it was.
void saveOrComplain() {
  if (saveConfig()) return;
  // errno is kept at once, before showMessage can change it.
  int err = errno;
  showMessage(dosErrorLine(dosErrorFor(err, kConfigFileName), kConfigFileName, "save") + " ");
}

// An existing directory, the final separator of the setting removed.
bool directoryExists(const std::string& path, std::string& shown) {
  // `shown` is set even on failure so the caller can offer that name. A path that is only a
  // separator gives an empty name and false.
  shown = path;
  if (!shown.empty() && (shown.back() == '\\' || shown.back() == '/')) shown.pop_back();
  if (shown.empty()) return false;
  auto found = resolveExisting(shown);
  struct stat st {};
  return found && stat(found->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Offers to create a missing directory (parents too). True when it exists
// now; a failed creation says why. The path is shown as typed.
bool offerToCreate(const std::string& shown) {
  char answer = 0;
  askChoice("Directory (" + shown + "), does NOT exist! ", "Create it ?", "YN", answer);
  if (answer != 'Y') return false;
  // makeDirectories returns an error number, and 0 on success.
  if (int err = makeDirectories(shown)) {
    showMessage("Cannot create " + shown + ": " + strerror(err) + " ");
    return false;
  }
  showMessage(shown + " directory created.");
  return true;
}

// The field cycle of a screen: edits field `index` with `field` and moves
// with the leaving key while it is Up or Down; F1 shows the help topic of
// the field and goes on in the same field. Returns with any other key.
template <typename FieldFn, typename TopicFn>
void fieldCycle(int& index, int count, KeyCode& key, TopicFn topicOf, FieldFn field) {
  key = keys::down;
  for (;;) {
    field(index, kEditField, key);
    if (key == keys::f1) {
      showHelp(setupHelp(), topicOf(index), 4, 1);
      // After the help, the same field is edited again: key is reset to Down and nextField is
      // skipped.
      key = keys::down;
      continue;
    }
    // nextField moves index by the leaving key; any key other than Up or Down ends the cycle.
    nextField(true, index, count, key);
    if (!isUpDown(key)) return;
  }
}

std::string taglineKeyLine(int n, bool incoming) {
  std::string text = "Network #" + std::to_string(n) +
                     (incoming ? " tagline for incoming messages" : " tagline for outgoing messages");
  // Padded to 53 so that the key hints line up. The longest text, for tagline 10, is 41
  // characters.
  if (text.size() < 53) text.append(53 - text.size(), ' ');
  return text + "PGDN [save]  ESC [exit]";
}

template <typename FieldFn>
void fieldCycle(int& index, int count, KeyCode& key, const char* topic, FieldFn field) {
  // One help topic for every field of the screen.
  fieldCycle(index, count, key, [topic](int) { return topic; }, field);
}

}  // namespace

void setProgramDirectory(const std::string& dir) { gProgramDir = dir; }
const std::string& programDirectory() { return gProgramDir; }

void editConfiguration() {
  currentAttr = 7;
  explodeRect(2, 2, 79, 23);
  loadOrDefaultConfig(gProgramDir);
  showTitle(2, "Edit Configuration");
  ConfigRecord& c = config();
  // Describes one of the five directory rows by its accessors, so that fields 2 to 6 share one
  // code path.
  struct PathField {
    int row;
    const char* label;
    std::string (ConfigRecord::*get)() const;
    void (ConfigRecord::*set)(std::string_view);
    const char* hint;
  };
  static const PathField kPaths[5] = {
      {13, "Location of *.REP files : ", &ConfigRecord::repDir, &ConfigRecord::setRepDir,
       " Location on your drive to store .REP packets"},
      {14, "Location of *.QWK files : ", &ConfigRecord::qwkDir, &ConfigRecord::setQwkDir,
       " Location on your drive to store .QWK packets"},
      {15, "Work directory pathname : ", &ConfigRecord::workDir, &ConfigRecord::setWorkDir,
       " Temporary work directory. Files are deleted when finished"},
      {16, "Location of inbound PKT : ", &ConfigRecord::inboundPktDir, &ConfigRecord::setInboundPktDir,
       " Location on your drive to store inbound .PKT mail packets"},
      {17, "Location of outbound PKT: ", &ConfigRecord::outboundPktDir, &ConfigRecord::setOutboundPktDir,
       " Location on your drive to store outbound .PKT mail packets"},
  };
  // Field numbers: 1 is the name, 2 to 6 the directories, 7 the mailer zone, 8 the gateway address
  // and 9 the dupe base size.
  auto field = [&](int index, int mode, KeyCode& key) {
    if (index == 8) {
      if (mode == kEditField) showHint(" The address the gateway speaks for (zone 0 = each host's own)");
      uint16_t zone = c.gatewayZone(), net = c.gatewayNet(), node = c.gatewayNode(), point = c.gatewayPoint();
      // Zone, net, node and point as one field, as the host's addresses:
      // F1 in any of them opens the help at once.
      editWord(mode, 4, 19, "Gateway address - Zone  : ", zone, 5, 0, 65535, key);
      // In edit mode, F1 in one part skips the later parts so that fieldCycle sees it at once;
      // show mode draws all four.
      if (mode == kShowField || key != keys::f1) editWord(mode, 37, 19, "Net: ", net, 5, 0, 65535, key);
      if (mode == kShowField || key != keys::f1) editWord(mode, 48, 19, "Node: ", node, 5, 0, 65535, key);
      if (mode == kShowField || key != keys::f1) editWord(mode, 60, 19, "Point: ", point, 5, 0, 65535, key);
      // The four values are stored together, even when F1 left the field.
      if (mode != kEditField) return;
      c.setGatewayZone(zone);
      c.setGatewayNet(net);
      c.setGatewayNode(node);
      c.setGatewayPoint(point);
      return;
    }
    if (index == 9) {
      if (mode == kEditField) showHint(" Messages each host's dupe base remembers (0 = 20000)");
      int32_t size = int32_t(c.dupeBaseSize());
      editNumber(mode, 4, 20, "Dupe base size (keys)   : ", size, 7, 0, 1000000, key);
      if (mode == kEditField) c.setDupeBaseSize(uint32_t(size));
      return;
    }
    if (index == 7) {
      if (mode == kEditField) showHint(" Zone of your mailer's outbound; other zones go to outbound.00z (0 = none)");
      uint16_t zone = c.mailerZone();
      editWord(mode, 4, 18, "Mailer's default zone   : ", zone, 5, 0, 65535, key);
      if (mode == kEditField) c.setMailerZone(zone);
      return;
    }
    if (index == 1) {
      if (mode == kEditField) showHint(" Enter your name as the host BBS knows it");
      std::string v = c.userName();
      editText(mode, 4, 5, "Name .............. ", v, 25, true, key);
      if (mode == kEditField) c.setUserName(v);
      return;
    }
    // Any index not handled above is a directory: 2 to 6 map to kPaths[0] to kPaths[4].
    const PathField& p = kPaths[index - 2];
    if (mode == kEditField) showHint(p.hint);
    std::string v = (c.*p.get)();
    editPath(mode, 4, p.row, p.label, v, 50, true, key);
    if (mode == kEditField) (c.*p.set)(v);
  };
  KeyCode key = 0;
  // All nine fields are drawn before editing begins.
  for (int i = 1; i <= 9; ++i) field(i, kShowField, key);
  showKeyLine(" \x18\x19 [edit entries]  PgDn [save]  ESC [exit]");
  int index = 1;
  // Help opens at the gateway topic for fields 8 and 9, and at the directories topic otherwise.
  auto topicOf = [](int i) { return i >= 8 ? kGatewayTopic : kDirectoriesTopic; };
  for (;;) {
    fieldCycle(index, 9, key, topicOf, field);
    // Only PgDn checks the directories; any other leaving key ends the screen at once.
    if (key != keys::pgDn) break;
    // The REP, QWK and work directories must be there; the packet
    // directories too when they are set. A missing one is offered for
    // creation; refused or failed, the cursor goes to its field.
    bool allThere = true;
    const std::string dirs[5] = {c.repDir(), c.qwkDir(), c.workDir(), c.inboundPktDir(), c.outboundPktDir()};
    for (int d = 0; d < 5 && allThere; ++d) {
      std::string shown;
      // The inbound and outbound packet directories, d 3 and 4, are checked only when they are
      // set.
      if (d >= 3 && dirs[d].empty()) continue;
      if (!directoryExists(dirs[d], shown) && !offerToCreate(shown)) {
        // d + 2 is the field: a refused work directory (d 2) sends the cursor to field 4.
        index = d + 2;
        allThere = false;
      }
    }
    if (allThere) break;
  }
  // Esc leaves without saving; PgDn with every directory present, or any other leaving key, saves.
  if (key != keys::esc) saveOrComplain();
}

void editCompressors() {
  currentAttr = 7;
  explodeRect(2, 2, 79, 23);
  loadOrDefaultConfig(gProgramDir);
  showTitle(2, "Edit Compressors Configuration");
  ConfigRecord& c = config();
  static const char* const kKeyLines[4] = {
      "Compressor Name                                      PGDN [save]  ESC [exit]",
      "Compress Command                                     PGDN [save]  ESC [exit]",
      "De-Compress Command                                  PGDN [save]  ESC [exit]",
      "First byte ASCII value of compressed file            PGDN [save]  ESC [exit]",
  };
  auto field = [&](int index, int mode, KeyCode& key) {
    // Each slot has four fields over five rows. Index 7 is slot 2, part 2: the de-compress command
    // on row 11.
    int slot = (index - 1) / 4 + 1, part = (index - 1) % 4;
    int row = 4 + 5 * (slot - 1) + part;
    if (mode == kEditField) showKeyLine(kKeyLines[part]);
    CompressorEntry e = c.compressor(slot);
    std::string v;
    switch (part) {
      case 0:
        v = e.name();
        editText(mode, 4, row, "Name ......... ", v, 40, false, key);
        e.setName(v);
        break;
      case 1:
        v = e.compressCommand();
        editText(mode, 4, row, "Compress ..... ", v, 50, false, key);
        e.setCompressCommand(v);
        break;
      case 2:
        v = e.decompressCommand();
        editText(mode, 4, row, "De-Compress .. ", v, 50, false, key);
        e.setDecompressCommand(v);
        break;
      default: {
        uint8_t id = e.idByte();
        editByte(mode, 4, row, "ID Byte Value. ", id, 3, 0, 255, key);
        e.setIdByte(id);
      }
    }
    // In show mode the copy is discarded, so drawing never changes the configuration.
    if (mode == kEditField) c.setCompressor(slot, e);
  };
  KeyCode key = 0;
  for (int i = 1; i <= 16; ++i) field(i, kShowField, key);
  int index = 1;
  do {
    fieldCycle(index, 16, key, kCompressorsTopic, field);
  } while (key != keys::pgDn && key != keys::pgUp && key != keys::esc);
  if (key != keys::esc) saveOrComplain();
}

void editTaglines() {
  currentAttr = 7;
  explodeRect(2, 2, 79, 23);
  loadOrDefaultConfig(gProgramDir);
  showTitle(1, " Network taglines definition\xFF");
  ConfigRecord& c = config();
  auto field = [&](int index, int mode, KeyCode& key) {
    // Odd fields are a pair's incoming text and even fields its outgoing text. Index 5 is pair 3
    // IN on row 7; index 6 is pair 3 OUT on row 8.
    int n = (index + 1) / 2;
    bool incoming = index % 2 == 1;
    if (mode == kEditField) showKeyLine(taglineKeyLine(n, incoming));
    TaglinePair p = c.tagline(n);
    std::string v = incoming ? p.incoming() : p.outgoing();
    char label[24];
    // The number is right-aligned in two columns so that 1 to 10 line up.
    snprintf(label, sizeof label, "%2d:  IN: ", n);
    editText(mode, 4, incoming ? 2 * n + 1 : 2 * n + 2, incoming ? std::string(label) : "    OUT: ", v, 65, false,
             key);
    if (mode != kEditField) return;
    if (incoming) p.setIncoming(v); else p.setOutgoing(v);
    c.setTagline(n, p);
  };
  KeyCode key = 0;
  for (int i = 1; i <= 20; ++i) field(i, kShowField, key);
  int index = 1;
  do {
    fieldCycle(index, 20, key, kTaglinesTopic, field);
  } while (key != keys::pgDn && key != keys::pgUp && key != keys::esc);
  // The desktop is drawn before any save message appears.
  drawDesktop();
  if (key != keys::esc) saveOrComplain();
}

}  // namespace carrack

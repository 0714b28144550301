/*
 * Edits the host BBS records by filling in a RecordBrowser: HostBrowser gives it the record file's
 * settings, the two HostRecord buffers it compares and copies (edited_ and loaded_), the BBS ID as
 * the sort and search key, and the editing of each numbered field. The browser calls field with a
 * field number, a mode and the current key; only in kEditField is the value written back into
 * edited_. Fields 5 and 8 to 12 depend on the conversion method, so each either edits its row or
 * blanks it. editHosts loads the configuration first, and field 4 reads compressor names from
 * config().
 */
#include "programs/rigging/hosteditor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/screen/boxes.h"
#include "core/config/config.h"
#include "core/screen/savedrect.h"
#include "core/screen/screen.h"
#include "programs/rigging/areaeditor.h"
#include "programs/rigging/configeditors.h"
#include "programs/rigging/desktop.h"
#include "programs/rigging/fields.h"
#include "programs/rigging/helpscreens.h"
#include "programs/rigging/recordbrowser.h"
#include "programs/rigging/recordposition.h"
#include "programs/rigging/savedscreen.h"

namespace carrack {
namespace {

// Copies HostRecord::kSize bytes into a HostRecord so its accessors can read a raw record; `bytes`
// must hold at least that many.
HostRecord recordAt(const uint8_t* bytes) {
  HostRecord r;
  std::memcpy(r.data(), bytes, HostRecord::kSize);
  return r;
}

// Clears `width` columns of `row` from column 4 with attribute 0, so a field hidden under the
// current method leaves none of its old text; each caller passes the width of that field's label
// and value.
void blankRow(int row, int width) { writeDirect(4, row, 0, std::string(size_t(width), ' ')); }

// A pick list at (33, 11): framed, coloured, one line per item.
void drawPickList(int x2, const std::vector<std::string>& items, SavedRect& saved) {
  saveRect(33, 11, x2, 16, saved);
  explodeRect(33, 11, x2, 16);
  drawBox(33, 11, x2, 16, BoxStyle::doubleLine);
  fillAttr(33, 11, x2, 16, colours::scrollThumb);
  for (size_t n = 0; n < items.size(); ++n) writeDirect(35, 12 + int(n), colours::scrollTrack, items[n]);
}

// Puts back what drawPickList covered and then frees the saved copy.
void closePickList(SavedRect& saved) {
  restoreRect(33, 11, saved);
  freeRect(saved);
}

class HostBrowser : public RecordBrowser {
 public:
  HostBrowser()
      : RecordBrowser({kHostFileName, "CARRACK.BAK", HostRecord::kSize, "Network Hosts Definition", 12, -1, true,
                       &hostEditorHelp(), "HOST BBS ENTRY", "Sorting/Saving Network Host Info ... Please Wait!"}) {}

 protected:
  uint8_t* edited() override { return edited_.data(); }
  uint8_t* loaded() override { return loaded_.data(); }
  void makeBlank(uint8_t* record) override {
    HostRecord r = HostRecord::fresh();
    std::memcpy(record, r.data(), HostRecord::kSize);
  }
  // An edit counts as a change when the checksums of the edited and the loaded buffer differ.
  bool changed() override {
    return recordChecksum(edited_.data(), HostRecord::kSize) != recordChecksum(loaded_.data(), HostRecord::kSize);
  }
  // Records sort by BBS ID, compared as strings.
  bool keyLess(const uint8_t* a, const uint8_t* b) override { return recordAt(a).bbsId() < recordAt(b).bbsId(); }
  // The search starts from the shown record's ID. The 21-character prompt is centred: (80 - 21) /
  // 2 = 29, so it starts at column 29 on row 20, with up to 8 characters typed.
  void findPrompt(KeyCode& key) override {
    static const std::string prompt = "Locate which BBS ID? ";
    findId_ = edited_.bbsId();
    editName(kEditField, int(80 - prompt.size()) / 2, 20, prompt, findId_, 8, key);
  }
  // Only an exact match of the whole ID is found.
  bool matches(const uint8_t* record) override { return recordAt(record).bbsId() == findId_; }
  void drawFixed() override {
    drawLine(3, 78, 11, LineKind::singleHorizontal);
    writeDirect(3, 4, colours::sectionLabel, "Host BBS Information:");
    writeDirect(3, 12, colours::sectionLabel, "General information:");
  }
  // The whole screen is saved before the area editor of this host runs and is restored after it,
  // so the host form comes back unchanged.
  void onF2(KeyCode& key) override {
    SavedScreen saved;
    saveScreen(saved);
    editAreas(edited_);
    key = ' ';
    restoreScreen(saved);
  }
  // The attributes word is copied out, edited, and stored back into the edited record.
  void onF3() override {
    uint16_t word = edited_.defaultAttributes();
    editAttributes(word, "Default FidoNet Message Attributes");
    edited_.setDefaultAttributes(word);
  }
  void field(int n, int mode, KeyCode& key) override;
  // The addresses and the message type have topics of their own.
  void showFieldHelp(int n) override {
    // For example, with method 2 field 8 is the REP packet ID, so it falls through to the
    // browser's own help; with method 3 the same field is a conference number and gets the METHODS
    // topic.
    uint8_t method = edited_.conversionMethod();
    if (n == 5 || n == 10) {
      showHelp(setupHelp(), kAddressesTopic, 4, 1);
    } else if (n == 7 || (method == 3 && (n == 8 || n == 9))) {
      showHelp(setupHelp(), kMethodsTopic, 4, 1);
    } else if (n == 11 || n == 12) {
      showHelp(setupHelp(), kGatewayTopic, 4, 1);
    } else {
      RecordBrowser::showFieldHelp(n);
    }
  }

 private:
  // Zone, net and node as one field: in mode 1 each is edited in turn and
  // the key that ends the node is the field's.
  void address(int mode, int row, const char* zoneLabel, int netColumn, int nodeColumn, bool dest, KeyCode& key);
  HostRecord edited_, loaded_;
  std::string findId_;
};

// In show mode all three numbers are drawn. In edit mode an F1 in the zone or the net skips the
// rest, so F1 goes back to the caller at once. Each number is kept to 0 to 65535, and all three
// are written back together only in edit mode.
void HostBrowser::address(int mode, int row, const char* zoneLabel, int netColumn, int nodeColumn, bool dest,
                          KeyCode& key) {
  uint16_t zone = dest ? edited_.destZone() : edited_.hostZone();
  uint16_t net = dest ? edited_.destNet() : edited_.hostNet();
  uint16_t node = dest ? edited_.destNode() : edited_.hostNode();
  // F1 in any of the three opens the help at once.
  editWord(mode, 4, row, zoneLabel, zone, 5, 0, 65535, key);
  if (mode == kShowField || key != keys::f1) editWord(mode, netColumn, row, "Net: ", net, 5, 0, 65535, key);
  if (mode == kShowField || key != keys::f1) editWord(mode, nodeColumn, row, "Node: ", node, 5, 0, 65535, key);
  if (mode != kEditField) return;
  if (dest) {
    edited_.setDestZone(zone);
    edited_.setDestNet(net);
    edited_.setDestNode(node);
  } else {
    edited_.setHostZone(zone);
    edited_.setHostNet(net);
    edited_.setHostNode(node);
  }
}

void HostBrowser::field(int n, int mode, KeyCode& key) {
  // The method is read once on entry, so a change made in field 7 only shows in the other fields
  // on their next call.
  const uint8_t method = edited_.conversionMethod();
  const bool editing = mode == kEditField;
  // Hints are shown only while a field is being edited, not when it is only drawn.
  auto hint = [&](const char* text) {
    if (editing) showHint(text);
  };
  std::string v;
  switch (n) {
    case 1:
      hint("BBS name where you got the .QWK mail packet");
      v = edited_.bbsName();
      editText(mode, 4, 6, "Name   : ", v, 65, false, key);
      if (editing) edited_.setBbsName(v);
      break;
    case 2:
      hint("Enter the name of host BBS's .QWK packet.  F2 [Edit Message Areas and Paths]");
      v = edited_.bbsId();
      editName(mode, 4, 7, "Host ID: ", v, 8, key);
      if (editing) edited_.setBbsId(v);
      break;
    case 3:
      hint("Enter default tag line for the host BBS");
      v = edited_.hostTagline();
      editText(mode, 4, 8, "Tagline: ", v, 65, false, key);
      if (editing) edited_.setHostTagline(v);
      break;
    case 4: {
      hint("Enter compression method used for .QWK/.REP packets");
      SavedRect saved;
      // The pick list exists only while editing. Its right edge allows for "n) " and the longest
      // name: with a longest name of 4, x2 = 43, the text runs from column 35 to 41, and the frame
      // sits at 43. The accepted range 1 to 4 matches the four slots.
      if (editing) {
        std::vector<std::string> items;
        size_t longest = 0;
        for (int slot = 1; slot <= 4; ++slot) {
          std::string name = config().compressor(slot).name();
          longest = std::max(longest, name.size());
          items.push_back(std::to_string(slot) + ") " + name);
        }
        drawPickList(33 + 6 + int(longest), items, saved);
      }
      uint8_t c = edited_.compressor();
      editByte(mode, 4, 9, "Compressor: ", c, 1, 1, 4, key);
      if (editing) {
        edited_.setCompressor(c);
        closePickList(saved);
      }
      break;
    }
    case 5:
      // Only methods 1 and 3 have a FidoNet address; for the others row 10 is blanked and no hint
      // is shown.
      if (method != 1 && method != 3) {
        blankRow(10, 47);
        break;
      }
      hint("Enter Fido Zone/Net/Node number");
      address(mode, 10, "Zone      : ", 22, 33, false, key);
      break;
    case 6:
      hint("Enter the default network tag line for this BBS");
      v = edited_.networkTagline();
      editText(mode, 4, 14, "Tagline: ", v, 65, false, key);
      if (editing) edited_.setNetworkTagline(v);
      break;
    case 7: {
      hint("Select the desired message conversion method for this BBS");
      SavedRect saved;
      if (editing) {
        // The list shows four types, but editByte accepts only 1 to 3.
        drawPickList(57, {"1) FidoNet *.MSG", "2) Qmail REP packet", "3) FidoNet type 2 .PKT", "4) Future use"},
                     saved);
      }
      uint8_t m = method;
      editByte(mode, 4, 15, "Message type  : ", m, 1, 1, 3, key);
      if (editing) {
        // A host that becomes a packet host sends lost echomail and netmail
        // nowhere until the sysop names their conferences.
        if (m == 3 && method != 3 && edited_.lostMsgsConf() == 0 && edited_.netmailConf() == 0) {
          edited_.setLostMsgsConf(65535);
          edited_.setNetmailConf(65535);
        }
        // The new method is stored only after that check, which still compares against the old
        // value held in `method`.
        edited_.setConversionMethod(m);
        closePickList(saved);
      }
      break;
    }
    // Field 8 is the REP packet ID for method 2, the lost-messages conference for method 3, and a
    // blank row otherwise.
    case 8:
      if (method == 2) {
        hint("Enter the name for the converted .REP packet.");
        v = edited_.repPacketId();
        editName(mode, 4, 16, "Rep packet ID : ", v, 8, key);
        if (editing) edited_.setRepPacketId(v);
      } else if (method == 3) {
        hint("Conference number for lost messages, 65535=None");
        uint16_t w = edited_.lostMsgsConf();
        editWord(mode, 4, 16, "Lost Msgs Conf: ", w, 5, 0, 65535, key);
        if (editing) edited_.setLostMsgsConf(w);
      } else {
        blankRow(16, 41);
      }
      break;
    case 9:
      if (method == 3) {
        hint("Conference number for NetMail messages, 65535=None");
        uint16_t w = edited_.netmailConf();
        editWord(mode, 4, 17, "NetMail Conf  : ", w, 5, 0, 65535, key);
        if (editing) edited_.setNetmailConf(w);
      } else {
        blankRow(17, 49);
      }
      break;
    case 10:
      if (method != 1 && method != 3) {
        blankRow(18, 49);
        break;
      }
      hint("Enter Fido Zone/Net/Node number");
      address(mode, 18, "Zone          : ", 26, 37, true, key);
      break;
    case 11:
      // Shown as typed: the sysop has to read it to agree it with the
      // peer, and the export shows it as well.
      if (method == 3) {
        hint("Type 2 packet password agreed with the host's mailer, blank for none");
        v = edited_.packetPassword();
        editText(mode, 4, 19, "Pkt password  : ", v, 8, false, key);
        if (editing) edited_.setPacketPassword(v);
      } else {
        blankRow(19, 25);
      }
      break;
    case 12:
      if (method == 3) {
        hint("Y: QWKE header lines for names and subjects too long for QWK, N: never");
        // The yes/no value is the reverse of the stored byte: a stored 0 is edited as 1, and on
        // write-back 0 is stored as 1 and any other value as 0.
        uint8_t lines = edited_.qwkeLines() == 0 ? 1 : 0;
        editYesNo(mode, 4, 20, "QWKE lines    : ", lines, key);
        if (editing) edited_.setQwkeLines(lines == 0 ? 1 : 0);
      } else {
        blankRow(20, 25);
      }
      break;
    default: break;
  }
}

}  // namespace

void editHosts() {
  loadOrDefaultConfig(programDirectory());
  HostBrowser browser;
  browser.run();
}

}  // namespace carrack

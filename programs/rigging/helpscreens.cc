/*
 * Shows help as nested popup windows of topics. A HelpSet is a list of topics numbered from 1, and
 * each topic holds up to seven links by number, shown as buttons on its last row beside MAIN and
 * ESC. helpWindow draws one topic and lets runButtons read the buttons; choosing a link opens
 * another helpWindow one level deeper, two columns right and one row down. Esc closes one window,
 * while F1 or MAIN unwinds every level back to the first, which then shows topic 1. Each
 * helpWindow saves the screen on entry and restores it on leaving.
 */
#include "programs/rigging/helpscreens.h"

#include "core/screen/screen.h"
#include "programs/rigging/fields.h"
#include "programs/rigging/savedscreen.h"

namespace carrack {
namespace {

constexpr uint8_t kFrameColour = 12;    // light red on black
constexpr uint8_t kTitleColour = 0x1F;  // white on blue
constexpr uint8_t kTextColour = 0x1E;   // yellow on blue
constexpr uint8_t kButtonRowColour = 15;

// Width is the longest line and height the line count, so each topic's window sizes itself to its
// text; links hold topic numbers from 1, with 0 for an empty slot.
HelpTopic topic(std::string title, std::array<uint8_t, 7> links, std::vector<std::string> lines) {
  HelpTopic t;
  t.title = std::move(title);
  t.links = links;
  size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size());
  t.width = uint8_t(width);
  t.height = uint8_t(lines.size());
  t.lines = std::move(lines);
  return t;
}

// Where the window of a topic stands, moved left and up until it fits.
void placeWindow(const HelpTopic& t, int& x, int& y) {
  while (x + t.width + 4 > 79) --x;
  while (y + t.height + 2 > 25) --y;
}

// The full-screen window comes first so the frame can go anywhere; the frame spans width + 6
// columns and height + 3 rows, with the title on its top edge.
void drawWindow(const HelpTopic& t, int x, int y) {
  setConsoleWindow(TextWindow{});
  currentAttr = kFrameColour;
  drawPopupFrame(x, y, x + t.width + 5, y + t.height + 2, 1);
  currentAttr = kTitleColour;
  moveCursor(x + 2, y);
  screenWrite(t.title);
  // The text then goes inside the frame: width + 3 columns hold each line behind one blank, and
  // height + 1 rows hold the lines plus one spare row, where the cursor is left for the buttons.
  setConsoleWindow(TextWindow{x + 1, y + 1, x + t.width + 3, y + t.height + 1});
  currentAttr = kTextColour;
  clearScreen();
  for (const std::string& line : t.lines) screenWrite(" " + line + "\r\n");
}

// The buttons on the window's last row; the key that ends them (Esc or F1).
KeyCode runButtons(const HelpSet& set, int level, int x, int y, int topicNumber) {
  // The buttons go on the row drawWindow left the cursor on; column[i] is where link button i
  // starts, recorded for empty links too so that the indices match selected.
  const HelpTopic& t = set.topics[size_t(topicNumber - 1)];
  currentAttr = kButtonRowColour;
  const int row = cursorY();
  int column[8] = {};
  for (int i = 1; i <= 7; ++i) {
    column[i] = cursorX() + 1;
    if (t.links[size_t(i - 1)] != 0) {
      moveCursor(cursorX() + 1, row);
      screenWrite(" " + set.topics[size_t(t.links[size_t(i - 1)] - 1)].title + " ");
    }
  }
  // MAIN goes one column past the last link button, and ESC eight columns further on.
  const int q = cursorX() + 1;
  KeyCode key = keys::down;
  // MAIN is only drawn outside topic 1, which is the main topic itself.
  if (topicNumber != 1) menuButton(kShowField, q, row, " MAIN ", keys::f1, key);
  // Selection starts on ESC: 1..7 are the links, 8 is MAIN and 9 is ESC, the same 1..9 that
  // nextField cycles through.
  int selected = 9;
  key = keys::down;
  for (;;) {
    // A slot with no button (a zero link, or MAIN in topic 1) reads no key, so the Down or Up that
    // moved here moves on again and the slot is skipped. On topic 1 with links {2,3,4,5,6,0,0},
    // Down from link 5 passes 6, 7 and 8 and lands on ESC.
    int link = selected <= 7 ? t.links[size_t(selected - 1)] : 0;
    if (selected == 8) {
      if (topicNumber != 1) menuButton(kEditField, q, row, " MAIN ", keys::f1, key);
    } else if (selected == 9) {
      menuButton(kEditField, q + 8, row, " ESC ", keys::esc, key);
    } else if (link != 0) {
      // Enter on a link gives 'A' for slot 1 up to 'G' for slot 7.
      menuButton(kEditField, column[selected], row, " " + set.topics[size_t(link - 1)].title + " ",
                 KeyCode('A' + selected - 1), key);
    }
    // A lower-case letter counts as upper case, Space and Right count as Down, and Backspace, Del
    // and Left count as Up.
    if (key >= 'a' && key <= 'z') key = KeyCode(key - 'a' + 'A');
    if (key == ' ' || key == keys::right) key = keys::down;
    if (key == keys::backspace || key == keys::del || key == keys::left) key = keys::up;
    nextField(true, selected, 9, key);
    link = selected <= 7 ? t.links[size_t(selected - 1)] : 0;
    // A letter A..G opens the topic linked from the selected slot if that number is 1..6 and
    // within the set; link numbers above 6 never open.
    if (key >= 'A' && key <= 'G' && link >= 1 && link <= 6 && size_t(link) <= set.topics.size()) {
      // Esc from the nested window becomes '?', a key that neither moves nor leaves, so only that
      // window closes and this one reads its next key; F1 comes back unchanged and ends this
      // window too.
      key = helpWindow(set, level + 1, x + 2, y + 1, link);
      if (key == keys::esc) key = '?';
    }
    // Any other key stays in the loop, and the same button reads again.
    if (key == keys::esc || key == keys::f1) return key;
  }
}

}  // namespace

// Built once, on the first call; topic 1 has topic 2, MORE, as its only link.
const HelpSet& areaEditorHelp() {
  static const HelpSet set{{
      topic("CONFERENCE ENTRY", {2, 0, 0, 0, 0, 0, 0},
            {"",
             "QWK CONFERENCE NUMBER:",
             "  The message area number inside the QWK mail packet.",
             "",
             "QWK CONFERENCE NAME: (DOES NOT APPLY TO CONVERSION METHOD #3)",
             "  The name of this message area.  This is for your reference only.",
             "",
             "PKT AREA TAG: (APPLIES ONLY TO CONVERSION METHOD #3)",
             "  The name of this message area.  This must be exactly as you have setup",
             "  in your BBS software or provided by your host BBS.  Carrack needs this",
             "  information to put messages into the correct message areas.",
             "",
             "REP CONFERENCE NUMBER: (APPLIES ONLY TO CONVERSION METHOD #2)",
             "  Enter the conference number for the .REP packet here.",
             "",
             "FIDO MESSAGE PATH: (APPLIES ONLY TO CONVERSION METHOD #1)",
             "  Enter the sub-directory where the FidoNet *.MSG files are stored.",
             "",
             "",
             ""}),
      topic("MORE", {0, 0, 0, 0, 0, 0, 0},
            {"",
             "LAST MESSAGE EXPORTED, LAST MESSAGE IMPORTED:",
             "  This only applies to FidoNet *.MSG conversion method.  'Last Message",
             "  Exported' refers to the last message LANYARD processed.  This may be",
             "  changed to tell LANYARD to process messages from a certain point. 'Last",
             "  Message Imported' refers to the last message DRYDOCK processed.",
             "",
             "KEYS:",
             "  F1 - Brief Help.",
             "  F3 - Edit default message attributes (FidoNet message type only)",
             "  F4 - Search for a conference number",
             "  ALT-I    - Insert a record",
             "  ALT-D    - Delete a record",
             "  ALT-R    - Repeat a record (Duplicate current record)",
             "  PageUp   - Previous record",
             "  PageDown - Next record",
             "  ESC      - Exit",
             "",
             ""}),
  }};
  return set;
}

// Same shape as areaEditorHelp: an entry topic that links to MORE.
const HelpSet& hostEditorHelp() {
  static const HelpSet set{{
      topic("HOST BBS ENTRY", {2, 0, 0, 0, 0, 0, 0},
            {"",
             "NAME OF HOST BBS:",
             "  The name of the BBS you'll be exchanging mail with.",
             "",
             "HOST ID:",
             "  The .QWK packet name for the BBS you'll be exchanging mail with.  This",
             "  is the name of the .QWK packet that you download from their Qmail door.",
             "",
             "COMPRESSOR:",
             "  The compression method used to squeeze/unsqueeze mail for transfer.",
             "  Choose the method that compresses the fastest and tightest.",
             "",
             "MESSAGE TYPE:",
             "  Mail exchange method that apply to your set up.",
             "    1) FidoNet *.MSG: FidoNet BBS or FidoNet Echo <=> QWK Door",
             "    2) Qmail REP:     QWK Door <=> QWK Door",
             "    3) FidoNet.PKT:   FidoNet BBS or FidoNet Echo <=> QWK Door",
             "",
             "",
             ""}),
      topic("MORE", {0, 0, 0, 0, 0, 0, 0},
            {"",
             "REP PACKET ID:",
             "  This only applies to MESSAGE TYPE #2  QWK Door <=> QWK Door transfer.",
             "  Enter the name of the name of the QWK packet from your BBS.",
             "",
             "PKT PASSWORD, QWKE LINES: message type 3 only; F1 there explains them.",
             "",
             "KEYS:",
             "  F1 - Brief Help.",
             "  F2 - Edit Message Areas and Paths",
             "  F3 - Edit default message attributes (FidoNet message type only)",
             "  F4 - Search for a BBS",
             "  ALT-I    - Insert a record",
             "  ALT-D    - Delete a record",
             "  ALT-R    - Repeat a record (Duplicate current record)",
             "  PageUp   - Previous record",
             "  PageDown - Next record",
             "  ESC      - Exit",
             ""}),
  }};
  return set;
}

// Topic 1 links to topics 2..6; the attributes and gateway topics after them have no link, so only
// showHelp by title opens them.
const HelpSet& setupHelp() {
  // Topics are numbered by their place in this list, and the links use those numbers.
  static const HelpSet set{{
      topic(kMainMenuTopic, {2, 3, 4, 5, 6, 0, 0},
            {"",
             "A - GENERAL CONFIGURATION: your name as the hosts know it, the",
             "    directories of packets and work files, the gateway's settings.",
             "B - SETUP COMPRESSION PROGRAMS: the programs that pack and unpack the",
             "    QWK, REP and FidoNet mail (capstan, the suite's own, by default).",
             "C - HOST BBSES INFORMATION: one record for each host BBS you exchange",
             "    mail with: its ID, address and message type.  F2 there edits the",
             "    host's message areas (conferences) and their paths.",
             "D - NETWORK TAGLINES: ten pairs of taglines an area can use instead of",
             "    its host's own.",
             "",
             "ON EVERY SCREEN: F1 help; Up, Down, Tab and Enter go from field to field;",
             "  PgDn saves and ESC leaves without saving.  In a field: Home, End,",
             "  Ctrl-Left/Right (word by word), Del, Backspace, Ins (insert or",
             "  overwrite) and Ctrl-Y (clear the field).",
             "",
             "FROM A SHELL: rigging --export writes the whole set-up as TOML text,",
             "  rigging --import FILE reads it back, rigging --check finds faults.",
             ""}),
      topic(kAddressesTopic, {0, 0, 0, 0, 0, 0, 0},
            {"",
             "FIDONET ADDRESSES:",
             "  A FidoNet address is written zone:net/node, for example 1:2/5.  The",
             "  zone is a part of the world (1 North America, 2 Europe, 3 Oceania,",
             "  4 South America, 5 Africa, 6 Asia), the net a region in it and the",
             "  node one system of that net.  Your network coordinator gives them.",
             "",
             "HOST BBS INFORMATION - Zone / Net / Node (the host address):",
             "  The address that speaks for the host's QWK mail on the FidoNet side:",
             "  messages and packets made from the host's mail carry it as their",
             "  origin.  Use the address assigned to this gate (often your own).",
             "",
             "GENERAL INFORMATION - Zone / Net / Node (the destination address):",
             "  Where packets made from the host's mail go: your own mail tosser or",
             "  your uplink.  It is the packet's destination and names the outbound",
             "  flow file.  Both addresses apply to message types 1 and 3.",
             "",
             "  In the text of rigging --export: hostAddress = \"1:2/5\".",
             ""}),
      topic(kMethodsTopic, {0, 0, 0, 0, 0, 0, 0},
            {"",
             "MESSAGE TYPES (conversion methods) and the programs of each:",
             "",
             "1) FidoNet *.MSG: the host's conferences as stored-message areas.",
             "   DRYDOCK imports the host's QWK packet into the areas' directories;",
             "   LANYARD puts the messages written there into the REP packet.",
             "",
             "2) Qmail REP packet: between two QWK systems.  GALLEON turns a QWK",
             "   packet into a REP packet (named by Rep packet ID) for the other.",
             "",
             "3) FidoNet type 2 .PKT: packets for your tosser and mailer.  CORSAIR",
             "   turns the host's QWK packet into bundles for your tosser (TRAWLER",
             "   a REP packet); MOORING turns FidoNet packets into the REP packet",
             "   for the host (BALLAST into a QWK packet instead).  Lost Msgs Conf",
             "   and NetMail Conf: the conferences of echomail of an unknown area",
             "   and of netmail, 65535 for none.",
             "",
             "carrack-exchange runs a host's whole exchange; PURSER lists its areas.",
             ""}),
      topic(kDirectoriesTopic, {0, 0, 0, 0, 0, 0, 0},
            {"",
             "DIRECTORIES (General Configuration):",
             "  *.REP files:   where the REP packets for the hosts are made.",
             "  *.QWK files:   where the hosts' QWK packets are put for Carrack.",
             "  Work:          scratch space; packets are unpacked and made here.",
             "  Inbound PKT:   bundles CORSAIR and TRAWLER make for your tosser,",
             "                 and packets MOORING and BALLAST read (type 3).",
             "  Outbound PKT:  with /OUT, bundles and flow files for your mailer,",
             "                 and packets MOORING /OUT reads (type 3).",
             "  Mailer zone:   your mailer's default zone.  A host in another zone z",
             "                 gets flow file and bundle in outbound.00z beside",
             "                 the outbound, as binkd expects; 0: all in the outbound.",
             "",
             "  A path is kept as you type it, letter case included; a relative one",
             "  (qwk/) is inside the directory RIGGING was started in.  A directory",
             "  that does not exist is offered for creation, parents included.",
             "  PgDn saves once the REP, QWK and work directories exist.",
             "",
             "FIDO MESSAGE PATH (message areas of type 1): the directory of the",
             "  area's *.msg files, one directory for each area.",
             ""}),
      topic(kCompressorsTopic, {0, 0, 0, 0, 0, 0, 0},
            {"",
             "COMPRESSION PROGRAMS:",
             "  Four slots; each host names the slot its packets use.  A command is",
             "  a program and its leading options: Carrack adds the packet's name",
             "  and the files, and starts it without a shell.",
             "    Compress      packs:    capstan a   ->  capstan a HOST.REP ...",
             "    De-Compress   unpacks:  capstan x   ->  capstan x HOST.QWK work/",
             "",
             "  capstan, the suite's archiver, unpacks ZIP, ARJ, LHA, 7-Zip and",
             "  more, whatever the slot, and packs ZIP, 7-Zip or tar (-f 7zip,",
             "  -f tgz).  ARJ packets are packed by arj.  Any other archiver works",
             "  through the same command text.",
             "",
             "  Name: what the host editor's list shows.",
             "  ID Byte Value: the first byte of an archive of that kind (kept for",
             "  your reference; no program reads it).",
             ""}),
      topic(kTaglinesTopic, {0, 0, 0, 0, 0, 0, 0},
            {"",
             "NETWORK TAGLINES:",
             "  A tagline is the origin line added to the messages Carrack carries.",
             "  Each pair has an IN line, for messages coming in from the host, and",
             "  an OUT line, for messages going out to it.",
             "",
             "  A message area uses its host's own taglines (Network tagline 0) or",
             "  one of these ten pairs (1 to 10), chosen in the area editor.",
             "",
             "  IN is used by DRYDOCK, CORSAIR, TRAWLER, BALLAST and GALLEON; OUT by",
             "  LANYARD, MOORING and GALLEON /OUT.",
             ""}),
      // Reached with F1 from the attribute bits (F3 in the record editors).
      topic(kAttributesTopic, {0, 0, 0, 0, 0, 0, 0},
            {"",
             "FIDONET MESSAGE ATTRIBUTES:",
             "  The sixteen bits of the FidoNet attribute word that Carrack gives",
             "  the messages it writes: for a host, the default of its new areas;",
             "  for an area, its own messages.  Y (or A) sets a bit, N clears it.",
             "",
             "  Echomail is usually written with none set, or with Local only for",
             "  messages written on your own system.  Private, Crash, Hold and the",
             "  file bits matter to netmail and to your mailer.",
             "",
             "  Any key but the arrows leaves the screen, Esc too, and keeps the",
             "  bits; the record editor then asks whether to save the record.",
             ""}),
      // The gateway's settings in General Configuration and the host record.
      topic(kGatewayTopic, {0, 0, 0, 0, 0, 0, 0},
            {"",
             "GATEWAY ADDRESS (General Configuration): zone:net/node.point",
             "  The FidoNet address the gateway speaks for: origin lines and MSGIDs",
             "  of the messages it sends to FidoNet end in it.  Zone 0: each host's",
             "  own address (Host BBS Information - Zone / Net / Node).",
             "",
             "DUPE BASE SIZE (General Configuration):",
             "  How many messages each host's dupe base remembers; a message it",
             "  remembers is not brought in again.  0: 20000.",
             "",
             "PKT PASSWORD (host record, message type 3):",
             "  The type 2 packet password agreed with the host's FidoNet side, up",
             "  to 8 characters, shown as typed so that you can tell the other",
             "  sysop.  CORSAIR and TRAWLER write it into their packets; MOORING",
             "  and BALLAST set a packet from the host with another one aside.",
             "  Blank: none written, none asked.",
             "",
             "QWKE LINES (host record, message type 3):",
             "  Y: BALLAST and MOORING write QWKE lines (To:, From:, Subject:) for",
             "  a name or subject too long for its QWK field.  N: never.",
             ""}),
  }};
  return set;
}

// Topic 1 is used unless a topic's title equals title exactly, and with two equal titles the first
// wins. Asked for "MORE", areaEditorHelp opens at topic 2, with MAIN leading back to topic 1.
void showHelp(const HelpSet& set, const std::string& title, int x, int y) {
  int first = 1;
  for (int t = 1; size_t(t) <= set.topics.size(); ++t) {
    if (set.topics[size_t(t - 1)].title == title) {
      first = t;
      break;
    }
  }
  // Level 1, so F1 there returns to topic 1 rather than closing the window.
  helpWindow(set, 1, x, y, first);
}

KeyCode helpWindow(const HelpSet& set, int level, int x, int y, int topicNumber) {
  // The screen is saved once for this window, however many topics it shows in turn.
  SavedScreen saved;
  saveScreen(saved);
  KeyCode key;
  for (;;) {
    // x and y keep what placeWindow made of them, so topic 1 after F1 opens where this topic
    // stood, or further up and to the left.
    const HelpTopic& t = set.topics[size_t(topicNumber - 1)];
    shadowScreen();
    // A topic 74 wide at x 10 moves to x 1, since only then does x + 74 + 4 stay within 79; one 20
    // lines high at y 5 moves to y 3.
    placeWindow(t, x, y);
    drawWindow(t, x, y);
    key = runButtons(set, level, x, y, topicNumber);
    // At level 1, F1 shows topic 1 in this same window; at deeper levels it ends the window and
    // travels back up to level 1.
    if (key == keys::f1 && level == 1) {
      topicNumber = 1;
      continue;
    }
    // runButtons only returns Esc or F1, so every other case leaves here.
    if (key == keys::esc || key == keys::f1) break;
  }
  restoreScreen(saved);
  // For a nested window the caller is runButtons one level up, which turns Esc into '?' and passes
  // F1 on.
  return key;
}

}  // namespace carrack

/*
 * Implements the file side and the editing loop of RecordBrowser. run() draws the screen and moves
 * between records, and load() reads the current record into both the edited and loaded copies.
 * write(), remove() and sort() each take lockForWrite, read the whole file, change it in memory
 * and replace it through writeWhole. Subclasses supply the record buffers, fields, sort key and
 * matching through the virtual hooks. A successful save sets modified_, which makes run() sort the
 * file on leaving. editAttributes separately edits a 16-bit flag word as yes/no fields.
 */
#include "programs/rigging/recordbrowser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "core/config/config.h"
#include "core/screen/boxes.h"
#include "core/files/dosfile.h"
#include "core/files/filehelpers.h"
#include "core/host/hostpath.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/files/recordfile.h"
#include "core/screen/screen.h"
#include "core/text/text.h"
#include "core/files/wholefile.h"
#include "programs/rigging/desktop.h"
#include "programs/rigging/dialogs.h"
#include "programs/rigging/fields.h"
#include "core/config/config.h"
#include "programs/rigging/recordposition.h"
#include "programs/rigging/savedscreen.h"

namespace carrack {
namespace {

// The errno value is turned into a DOS-style error line for the file and operation, and shown as a
// message.
void complain(int err, const std::string& file, const char* operation) {
  showMessage(dosErrorLine(dosErrorFor(err, file), file, operation) + " ");
}

bool writeWhole(const std::string& name, const std::string& bytes) {
  // A run killed between naming its temporary and the rename left it here.
  removeStaleTemporaries(directoryOf(name));
  OutputFile out;
  // The steps run in order and && stops at the first one that fails, so errno still belongs to the
  // failed step when it is reported.
  if (out.create(name) && out.write(bytes) && out.commitReplacing() && keepPasswordsPrivate(name, bytes)) return true;
  complain(errno, name, "save");
  return false;
}

bool isUpDown(KeyCode k) { return k == keys::up || k == keys::down; }

// Label n - 1 names bit n - 1 of the attribute word; each one is padded to a fixed width.
const char* const kAttributeLabels[16] = {
    "Private                                ", "Crash                                  ",
    "Received                               ", "Sent                                   ",
    "File attached                          ", "In transit                             ",
    "Orphan                                 ", "Kill after sent                        ",
    "Local                                  ", "Hold for pickup                        ",
    "<not used>                             ", "File request                           ",
    "Return receipt requested               ", "Is a return receipt                    ",
    "Audit trail requested                  ", "File update request                    ",
};

}  // namespace

RecordBrowser::RecordBrowser(Settings settings) : settings_(std::move(settings)) {}

// The file's whole records; a missing file has none. False (and said) when
// the file is there but cannot be read, so nothing replaces it.
bool RecordBrowser::readAll(std::string& bytes) {
  int err = 0;
  switch (readWholeFile(settings_.fileName, bytes, err)) {
    case WholeRead::ok: break;
    case WholeRead::missing: bytes.clear(); return true;
    case WholeRead::failed: complain(err, settings_.fileName, "read"); return false;
  }
  // A partial record at the end is no record; the next write drops it.
  bytes.resize(bytes.size() - bytes.size() % settings_.recordSize);
  return true;
}

bool RecordBrowser::replaceWith(const std::string& bytes, bool keepBackup, const std::string& old) {
  if (keepBackup && !writeWhole(settings_.backupName, old)) return false;
  return writeWhole(settings_.fileName, bytes);
}

void RecordBrowser::load() {
  const size_t rs = settings_.recordSize;
  // For a missing file, or one shorter than a single record, write() creates a file holding one
  // blank record.
  if (!fileExists(settings_.fileName) || fileSize(settings_.fileName) < rs) {
    // The blank first record of a new file is no save of the sysop's.
    startingFile_ = true;
    // While startingFile_ is set, write() does not create CARRACK.CFG.
    write();
    startingFile_ = false;
  }
  RecordFile f;
  rfOpen(f, settings_.fileName, 1, uint16_t(rs));
  rfSeekEnd(f);
  // The position at the end is taken as the record count, so last_ becomes count - 1.
  last_ = int32_t(rfPosition(f)) - 1;
  if (last_ < 0) last_ = 0;
  if (current_ > last_) current_ = last_;
  // The same record is read twice: edited() is what the fields change, and loaded() keeps what the
  // file held.
  rfSeek(f, uint16_t(current_));
  rfRead(f, edited());
  rfSeek(f, uint16_t(current_));
  rfRead(f, loaded());
  rfClose(f);
  afterLoad();
}

bool RecordBrowser::write() {
  const size_t rs = settings_.recordSize;
  HostLock lock;
  // The lock is held until this function returns, which covers both the read and the replacement.
  if (!lockForWrite(lock)) return false;
  std::string bytes;
  if (!readAll(bytes)) return false;
  size_t count = bytes.size() / rs;
  if (count == 0) {
    // The first record of a new file is a blank one.
    current_ = 0;
    makeBlank(edited());
  }
  if (current_ < 0) current_ = 0;
  // Clamping to count lets current_ stand one past the end to append. For example, with count 3,
  // current_ 3 appends a fourth record and current_ 7 is clamped to 3.
  if (size_t(current_) > count) current_ = int32_t(count);
  // beforeWrite sees the disk copy only when an existing record is being replaced.
  if (size_t(current_) < count) beforeWrite(reinterpret_cast<const uint8_t*>(bytes.data()) + size_t(current_) * rs);
  const std::string record(reinterpret_cast<const char*>(edited()), rs);
  if (size_t(current_) == count) {
    bytes += record;
  } else {
    bytes.replace(size_t(current_) * rs, rs, record);
  }
  if (!replaceWith(bytes, false, {})) return false;
  // After this copy the edited record equals the loaded one and counts as saved.
  std::memcpy(loaded(), edited(), rs);
  afterWrite();
  // A home set up from the host screen first gets its CARRACK.CFG (the
  // defaults on screen) with its first record: no converter runs without.
  if (!startingFile_ && !fileExists(kConfigFileName) && !saveConfig()) complain(errno, kConfigFileName, "save");
  return true;
}

void RecordBrowser::remove() {
  const size_t rs = settings_.recordSize;
  // A file holding exactly one record never loses it; the count check below enforces the same rule
  // again under the lock.
  if (fileSize(settings_.fileName) == rs) return;
  HostLock lock;
  if (!lockForWrite(lock)) return;
  std::string bytes;
  if (!readAll(bytes)) return;
  size_t count = bytes.size() / rs;
  if (count <= 1 || current_ < 0 || size_t(current_) >= count) return;
  // The untouched bytes become the backup written before the shortened file.
  std::string kept = bytes;
  kept.erase(size_t(current_) * rs, rs);
  if (!replaceWith(kept, true, bytes)) return;
  // current_ is left as it was; run() wraps it to 0 if it now lies past last_.
  last_ = int32_t(count) - 2;
}

void RecordBrowser::sort() {
  showKeyLine(settings_.sortMessage);
  const size_t rs = settings_.recordSize;
  HostLock lock;
  std::string bytes;
  // If the lock or the read fails, nothing is sorted, but the position and flag below are still
  // reset.
  if (lockForWrite(lock) && readAll(bytes)) {
    size_t count = bytes.size() / rs;
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(bytes.data());
    // Equal keys keep their order in the file.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keyLess(base + a * rs, base + b * rs); });
    bool moved = false;
    // The file is rewritten only when some record actually moves.
    for (size_t i = 0; i < count && !moved; ++i) moved = order[i] != i;
    if (moved) {
      std::string sorted;
      sorted.reserve(bytes.size());
      for (uint32_t i : order) sorted.append(bytes, i * rs, rs);
      replaceWith(sorted, false, {});
    }
  }
  // After sorting, the browser stands on the first record with nothing marked as written.
  current_ = 0;
  modified_ = false;
}

void RecordBrowser::findMatch() {
  const size_t rs = settings_.recordSize;
  std::vector<uint8_t> record(rs);
  RecordFile f;
  rfOpen(f, settings_.fileName, 255, uint16_t(rs));
  for (;;) {
    // The position before each read is the index of the record that read returns.
    current_ = int32_t(rfPosition(f));
    rfRead(f, record.data());
    if (rfStatus()) break;
    if (matches(record.data())) break;
    // When nothing matches, the scan ends at the end of the file and current_ stays on the last
    // record read.
    if (rfEof(f)) break;
  }
  rfClose(f);
}

void RecordBrowser::saveIfChanged() {
  if (!changed()) return;
  showKeyLine("");
  char answer = 0;
  askChoice("The information for this record has changed", "Save Record to Disk ?", "YN", answer);
  // modified_ is set only when the write actually succeeded.
  if (answer == 'Y' && write()) modified_ = true;
}

void RecordBrowser::showFieldHelp(int /*field*/) {
  if (settings_.help) showHelp(*settings_.help, settings_.helpTopic, 4, 1);
}

void RecordBrowser::drawRecord() {
  KeyCode unused = 0;
  // Every field is drawn in display mode, and then the counter and scroll bar go in column 80,
  // rows 4 to 22.
  for (int n = 1; n <= settings_.fieldCount; ++n) field(n, kShowField, unused);
  showRecordPosition(uint16_t(current_), 0, uint16_t(last_), 80, 4, 22);
}

void RecordBrowser::run() {
  // Each run starts afresh from the first record and the first field.
  current_ = 0;
  last_ = 0;
  modified_ = false;
  fieldIndex_ = 1;
  currentAttr = 7;
  explodeRect(2, 2, 79, 23);
  showTitle(2, settings_.title);
  drawFixed();
  bool reload = true;
  do {
    if (reload) {
      // PgUp and PgDn wrap around. With last_ 4, current_ -1 becomes 4 and current_ 5 becomes 0.
      if (current_ < 0) current_ = last_;
      if (current_ > last_) current_ = 0;
      load();
      drawRecord();
    }
    reload = true;
    lastKey_ = keys::down;
    showKeyLine(" F4 [Find]  ALT-I [ins]  ALT-D [del]  PgUp/PgDn [prior/next Rec]   ESC [exit]");
    for (;;) {
      field(fieldIndex_, kEditField, lastKey_);
      // Help at once, whatever was typed: nothing is saved or lost, and
      // editing goes on in the same field.
      if (lastKey_ == keys::f1) {
        showFieldHelp(fieldIndex_);
        lastKey_ = keys::down;
        continue;
      }
      nextField(true, fieldIndex_, settings_.fieldCount, lastKey_);
      // Up and Down only move between fields; any other key leaves the field loop and is acted on
      // below.
      if (!isUpDown(lastKey_)) break;
    }
    // When checksOnEsc is false, Esc leaves without the save question.
    if (lastKey_ != keys::esc || settings_.checksOnEsc) {
      // A directory that is not there (and not made) keeps a changed record
      // on screen as typed, the cursor on its path, and the key does
      // nothing: what was typed is not lost. An unchanged record loses
      // nothing, and the key acts.
      if (directoryTest()) {
        saveIfChanged();
      } else if (changed()) {
        reload = false;
        // With reload false, load() does not overwrite the typed record on the next pass.
        continue;
      }
    }
    switch (lastKey_) {
      case keys::pgUp: --current_; break;
      case keys::pgDn: ++current_; break;
      case keys::altI:
      case keys::altR:
        // maxLastIndex caps the highest index an insertion may create.
        if (settings_.maxLastIndex >= 0 && last_ >= settings_.maxLastIndex) {
          showMessage("Maximum message areas allowed is 65534!");
          break;
        }
        ++last_;
        current_ = last_;
        // Alt-I inserts a blank record, while Alt-R writes a copy of the record on screen.
        // current_ is now count, so write() appends it.
        if (lastKey_ == keys::altI) makeBlank(edited());
        if (write()) modified_ = true;
        break;
      case keys::altD: remove(); break;
      case keys::f(2): onF2(lastKey_); break;
      case keys::f(3):
        onF3();
        // The save question follows, since onF3 may have changed the record.
        saveIfChanged();
        break;
      case keys::f(4): {
        // The find box is drawn over a saved copy of the screen, and the screen is restored before
        // the scan.
        SavedScreen saved;
        saveScreen(saved);
        currentAttr = 0;
        fillChars(4, 17, 77, 23, ' ');
        currentAttr = colours::frame;
        drawBox(4, 17, 77, 23, BoxStyle::single);
        currentAttr = colours::label;
        findPrompt(lastKey_);
        // This keeps an Esc pressed in the find prompt from ending the whole loop.
        lastKey_ = ' ';
        restoreScreen(saved);
        findMatch();
        break;
      }
      default: break;
    }
  } while (lastKey_ != keys::esc);
  // The sort happens only if a write succeeded during this run.
  if (modified_) sort();
  currentAttr = colours::frame;
  drawLine(3, 23, 80, LineKind::doubleVertical);
}

void editAttributes(uint16_t& word, const std::string& title) {
  SavedScreen saved;
  saveScreen(saved);
  drawDesktop();
  showTitle(2, title);
  uint8_t values[16];
  // Each bit becomes a separate 0/1 value, and field n edits bit n - 1.
  for (int bit = 0; bit < 16; ++bit) values[bit] = bitTest(word, bit) ? 1 : 0;
  auto field = [&](int n, int mode, KeyCode& key) {
    editYesNo(mode, 5, 4 + n, kAttributeLabels[n - 1], values[n - 1], key);
  };
  KeyCode key = 0;
  for (int n = 1; n <= 16; ++n) field(n, kShowField, key);
  int index = 1;
  key = keys::down;
  // Up, Down and F1 keep editing; any other key, Esc included, leaves and stores the fields.
  while (isUpDown(key) || key == keys::f1) {
    field(index, kEditField, key);
    if (key == keys::f1) {
      // Help, then the same bit again.
      showHelp(setupHelp(), kAttributesTopic, 4, 1);
      key = keys::down;
      continue;
    }
    nextField(true, index, 16, key);
  }
  for (int bit = 0; bit < 16; ++bit) word = bitSet(word, bit, values[bit] != 0);
  restoreScreen(saved);
}

}  // namespace carrack

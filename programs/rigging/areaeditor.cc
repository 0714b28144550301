/*
 * Edits and sorts one host's area file, BBS_ID.PNT, through a RecordBrowser subclass that supplies
 * the record hooks. AreaBrowser keeps the record on screen in edited_ and its state at load in
 * loaded_, and changed compares the two. afterLoad and beforeWrite bring in the high-water mark
 * and the converters' pointers, lockForWrite holds the host lock while the file is replaced, and
 * afterWrite writes the mark back. The host's conversion method decides which fields field shows
 * and whether directoryTest checks the area path.
 */
#include "programs/rigging/areaeditor.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/screen/boxes.h"
#include "core/files/filehelpers.h"
#include "core/host/hostfs.h"
#include "core/host/hostpath.h"
#include "core/commit/hostlock.h"
#include "core/screen/savedrect.h"
#include "core/screen/screen.h"
#include "fido/highwater.h"
#include "programs/rigging/desktop.h"
#include "programs/rigging/dialogs.h"
#include "programs/rigging/fields.h"
#include "programs/rigging/helpscreens.h"
#include "programs/rigging/recordbrowser.h"

namespace carrack {
namespace {

// Copies raw record bytes into an AreaRecord so that its accessors can be used on records the base
// class holds.
AreaRecord recordAt(const uint8_t* bytes) {
  AreaRecord r;
  std::memcpy(r.data(), bytes, AreaRecord::kSize);
  return r;
}

// Blanks `width` columns of `row` from column 4, where a field that the conversion method does not
// use would be.
void blankRow(int row, int width) { writeDirect(4, row, 0, std::string(size_t(width), ' ')); }

std::string cut(std::string text, size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

bool endsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

// resolveExisting finds the path on disk from its DOS form. An empty path is never a directory.
bool isDirectory(const std::string& dosPath) {
  auto found = resolveExisting(dosPath);
  struct stat st {};
  return !dosPath.empty() && found && stat(found->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The tagline pick list over the right of the screen while field 3 is edited.
void drawTaglineList(SavedRect& saved) {
  // The rectangle is saved first so that field 3 can restore it when editing ends. Tagline n takes
  // rows 2n and 2n+1, with the outgoing text indented under the incoming one: three columns, or
  // four for 10. Both are cut to 53.
  saveRect(24, 1, 80, 22, saved);
  explodeRect(24, 1, 80, 22);
  drawBox(24, 1, 80, 22, BoxStyle::doubleLine);
  fillAttr(24, 1, 80, 22, colours::scrollThumb);
  for (int n = 1; n <= 10; ++n) {
    TaglinePair pair = config().tagline(n);
    writeDirect(26, 2 * n, colours::scrollTrack, cut(std::to_string(n) + ") " + pair.incoming(), 53));
    writeDirect(26, 2 * n + 1, colours::scrollTrack, cut(std::string(n == 10 ? 4 : 3, ' ') + pair.outgoing(), 53));
  }
}

class AreaBrowser : public RecordBrowser {
 public:
  // The file names are cut to 12 characters. The host's ID, conversion method and default
  // attributes are kept for the hooks.
  explicit AreaBrowser(const HostRecord& host)
      : RecordBrowser({cut(host.bbsId() + ".PNT", 12), cut(host.bbsId() + ".BAK", 12), AreaRecord::kSize,
                       "Message Areas and Paths", 6, 65534, false, &areaEditorHelp(), "CONFERENCE ENTRY",
                       "Sorting/Saving conference info ... Please Wait!"}),
        bbsId_(host.bbsId()),
        method_(host.conversionMethod()),
        defaultAttributes_(host.defaultAttributes()) {}

 protected:
  uint8_t* edited() override { return edited_.data(); }
  uint8_t* loaded() override { return loaded_.data(); }
  void makeBlank(uint8_t* record) override {
    AreaRecord r = AreaRecord::fresh(defaultAttributes_);
    std::memcpy(record, r.data(), AreaRecord::kSize);
  }
  // Compares field by field, so bytes outside these seven fields never count as a change.
  bool changed() override {
    const AreaRecord& a = edited_;
    const AreaRecord& b = loaded_;
    return a.confNumber() != b.confNumber() || a.areaName() != b.areaName() || a.areaPath() != b.areaPath() ||
           a.lastExported() != b.lastExported() || a.lastImported() != b.lastImported() ||
           a.taglineNumber() != b.taglineNumber() || a.areaAttributes() != b.areaAttributes();
  }
  // Sorting and saving order the records by conference number.
  bool keyLess(const uint8_t* a, const uint8_t* b) override {
    return recordAt(a).confNumber() < recordAt(b).confNumber();
  }
  void findPrompt(KeyCode& key) override {
    static const std::string prompt = "Locate which area number? ";
    // The prompt starts from the current record's number and accepts 0 to 65534.
    findNumber_ = edited_.confNumber();
    editWord(kEditField, int(80 - prompt.size()) / 2, 20, prompt, findNumber_, 5, 0, 65534, key);
  }
  bool matches(const uint8_t* record) override { return recordAt(record).confNumber() == findNumber_; }
  // While 1.MSG is there, the record shows the mark's value; reading it is
  // no change.
  void afterLoad() override {
    if (!hasHighWater()) return;
    uint16_t v = readHighWater(edited_.areaPath());
    // Both copies take the value, so changed() does not report it.
    edited_.setLastExported(v);
    loaded_.setLastExported(v);
  }
  // The pointers and the mark belong to the converters while the sysop
  // leaves them alone: a run since Load keeps what it moved them to.
  void beforeWrite(const uint8_t* onDisk) override {
    const AreaRecord& now = recordAt(onDisk);
    // A value the sysop did not touch takes what is now on disk, or the mark. For example, with
    // lastImported loaded as 100 and moved to 120 on disk, 120 is written; had the sysop typed 90,
    // 90 would stay.
    if (edited_.lastImported() == loaded_.lastImported()) edited_.setLastImported(now.lastImported());
    if (edited_.lastExported() == loaded_.lastExported()) {
      edited_.setLastExported(hasHighWater() ? readHighWater(edited_.areaPath()) : now.lastExported());
    }
  }
  void afterWrite() override {
    // Only an existing mark file is rewritten, with the value just saved.
    if (hasHighWater()) writeHighWater(edited_.areaPath(), edited_.lastExported());
  }
  bool directoryTest() override;
  void onF3() override {
    uint16_t word = edited_.areaAttributes();
    editAttributes(word, "FidoNet Message Attributes for: " + edited_.areaName());
    edited_.setAreaAttributes(word);
  }
  // No converter reads half the area file: the host's lock is held while
  // it is replaced.
  bool lockForWrite(HostLock& lock) override {
    if (lock.tryAcquire(bbsId_)) return true;
    // EWOULDBLOCK means another run holds the lock; any other error names the lock file and the
    // reason.
    if (errno == EWOULDBLOCK) {
      showMessage(bbsId_ + " is being processed by another run ");
    } else {
      showMessage("Unable to create " + hostLockName(bbsId_) + ": " + strerror(errno) + " ");
    }
    return false;
  }
  void field(int n, int mode, KeyCode& key) override;

 private:
  // Follows edited_'s path, so editing the path changes which mark is read.
  bool hasHighWater() { return fileExists(highWaterPath(edited_.areaPath())); }
  std::string bbsId_;
  uint8_t method_;
  uint16_t defaultAttributes_;
  AreaRecord edited_, loaded_;
  uint16_t findNumber_ = 0;
};

bool AreaBrowser::directoryTest() {
  // Only method 1 checks that the area path is a directory, after a trailing separator is dropped.
  if (method_ != 1) return true;
  std::string path = edited_.areaPath();
  std::string bare = path;
  if (endsWithSeparator(bare)) bare.pop_back();
  if (isDirectory(bare)) return true;
  char answer = 0;
  askChoice("Directory (" + path + "), does NOT exist! ", "Create it ?", "YN", answer);
  if (answer == 'Y') {
    // The path is cut to 79 characters before creation. An empty result fails with ENOENT without
    // trying.
    std::string made = cut(path, 79);
    if (endsWithSeparator(made)) made.pop_back();
    // The parents too, as mkdir -p.
    int err = made.empty() ? ENOENT : makeDirectories(made);
    if (err == 0) {
      // A path written with "\" only is told in its own separator.
      bool dosStyle = made.find('\\') != std::string::npos && made.find('/') == std::string::npos;
      showMessage(made + (dosStyle ? "\\" : "/") + " directory created.");
      return true;
    }
    showMessage("Cannot create " + (made.empty() ? std::string("an empty path") : made) + ": " + strerror(err) + " ");
  }
  // On a refusal or a failure, the cursor goes back to the path field and false is returned.
  fieldIndex_ = 4;
  return false;
}

void AreaBrowser::field(int n, int mode, KeyCode& key) {
  // Every case also draws in show mode; only in edit mode does the value go back into edited_.
  const bool editing = mode == kEditField;
  auto hint = [&](const char* text) {
    if (editing) showHint(text);
  };
  std::string v;
  switch (n) {
    case 1: {
      hint("Enter the conference number of this message base used on the host BBS");
      uint16_t w = edited_.confNumber();
      editWord(mode, 4, 6, "QWK conference number ... ", w, 5, 0, 65534, key);
      if (editing) edited_.setConfNumber(w);
      break;
    }
    case 2:
      hint("Enter the conference name of this message base used on the host BBS");
      v = edited_.areaName();
      // Method 3 edits up to 20 characters as a PKT area tag; the others edit 13 as a QWK
      // conference name.
      if (method_ == 3) {
        editText(mode, 4, 7, "PKT Area Tag ............ ", v, 20, true, key);
      } else {
        editText(mode, 4, 7, "QWK conference name ..... ", v, 13, false, key);
      }
      if (editing) edited_.setAreaName(v);
      break;
    case 3: {
      hint("Select the network tagline for this conference");
      SavedRect saved;
      if (editing) drawTaglineList(saved);
      uint8_t t = edited_.taglineNumber();
      editByte(mode, 4, 11, "Network tagline: ", t, 2, 0, 10, key);
      // The list is taken down only in edit mode, where it was drawn.
      if (editing) {
        edited_.setTaglineNumber(t);
        restoreRect(24, 1, saved);
        freeRect(saved);
      }
      break;
    }
    case 4:
      v = edited_.areaPath();
      // Method 2 stores a REP conference number in the path field. Method 3 shows no path and
      // leaves it as it is.
      if (method_ == 2) {
        hint("Enter the conference number for the .REP packet");
        editText(mode, 4, 12, "REP conference number ... ", v, 5, false, key);
      } else if (method_ == 3) {
        blankRow(12, 35);
        break;
      } else {
        hint("Enter the location where this message base resides on your hard drive");
        editPath(mode, 4, 12, "Fido Message Path: ", v, 55, true, key);
      }
      if (editing) edited_.setAreaPath(v);
      break;
    case 5: {
      if (method_ == 2 || method_ == 3) {
        blankRow(13, 42);
        break;
      }
      hint("The last *.MSG number exported to the host BBS by Carrack");
      // The mark, when present, overrides the record's value before it is shown.
      if (hasHighWater()) edited_.setLastExported(readHighWater(edited_.areaPath()));
      int32_t x = int32_t(edited_.lastExported());
      // The number passes through int32_t for the editor and is limited to 1 to 99999999.
      editNumber(mode, 4, 13, "Last Message Exported: ", x, 8, 1, 99999999, key);
      if (editing) edited_.setLastExported(uint32_t(x));
      break;
    }
    case 6: {
      if (method_ == 2 || method_ == 3) {
        blankRow(14, 42);
        break;
      }
      hint("The last *.MSG number inserted into this message base");
      int32_t x = int32_t(edited_.lastImported());
      editNumber(mode, 4, 14, "Last Message Imported: ", x, 8, 1, 99999999, key);
      if (editing) edited_.setLastImported(uint32_t(x));
      break;
    }
    default: break;
  }
}

}  // namespace

void editAreas(const HostRecord& host) {
  // Without an ID the file names would be bare extensions, so the editor does not open.
  if (host.bbsId().empty()) {
    showMessage("BBS ID has not been defined!");
    return;
  }
  AreaBrowser browser(host);
  browser.run();
}

void sortAreas(const HostRecord& host) {
  // Sorts without the empty-ID check that editAreas makes.
  AreaBrowser browser(host);
  browser.sort();
}

}  // namespace carrack

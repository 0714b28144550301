// The editing loop the host and area editors share: one record of a file
// of fixed-size records on screen at a time, PgUp/PgDn between records,
// insert, duplicate, delete and find, the save question, and the file put
// in key order when the user leaves after a write.
//
// Every change reaches the disk as a whole new file made aside and renamed
// over the old one, so a full disk or a kill never leaves half a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "programs/rigging/helpscreens.h"
#include "programs/rigging/keycode.h"

namespace carrack {

class HostLock;

class RecordBrowser {
 public:
  struct Settings {
    std::string fileName;    // the record file, in the current directory
    std::string backupName;  // what Delete keeps of the file before it
    size_t recordSize = 0;
    std::string title;
    int fieldCount = 0;
    int32_t maxLastIndex = -1;  // -1: no limit on insertions
    bool checksOnEsc = true;    // Esc asks the save question
    const HelpSet* help = nullptr;
    std::string helpTopic;
    std::string sortMessage;
  };

  explicit RecordBrowser(Settings settings);
  virtual ~RecordBrowser() = default;

  // The whole run: screen, loop until Esc, sort when anything was written.
  void run();

  // The file operations, public for tests.
  void load();
  bool write();
  void remove();
  void sort();
  // The scan after the find prompt: stands on the first match, or on the
  // last record when none matches.
  void findMatch();

  int32_t currentIndex() const { return current_; }
  int32_t lastIndex() const { return last_; }
  void setCurrentIndex(int32_t index) { current_ = index; }
  bool modified() const { return modified_; }
  const Settings& settings() const { return settings_; }

 protected:
  // The record being edited and the loaded copy, recordSize bytes each.
  virtual uint8_t* edited() = 0;
  virtual uint8_t* loaded() = 0;
  virtual void makeBlank(uint8_t* record) = 0;
  // Field n (1..fieldCount) of the record being edited, shown (mode 0) or
  // edited (mode 1). A field hidden for the record leaves the key as it is.
  virtual void field(int n, int mode, KeyCode& key) = 0;
  virtual bool changed() = 0;
  // The sort order of two records.
  virtual bool keyLess(const uint8_t* a, const uint8_t* b) = 0;
  // Edits the find value at (x, 20), preset with the key on screen.
  virtual void findPrompt(KeyCode& key) = 0;
  virtual bool matches(const uint8_t* record) = 0;
  virtual void afterLoad() {}
  // The record as the file holds it now, under the lock, just before the
  // edited one replaces it: a converter may have changed it since Load.
  virtual void beforeWrite(const uint8_t* /*onDisk*/) {}
  virtual void afterWrite() {}
  // False when the record's directory is missing and was not made: a
  // changed record then stays on screen unsaved, as typed.
  virtual bool directoryTest() { return true; }
  // The labels drawn once on entry.
  virtual void drawFixed() {}
  virtual void onF2(KeyCode& /*key*/) {}
  virtual void onF3() = 0;
  // Taken while the file is replaced; false refuses the write (and says
  // why). The lock is released when `lock` goes.
  virtual bool lockForWrite(HostLock& /*lock*/) { return true; }

  // The save question when the record changed; Y writes it.
  void saveIfChanged();
  // F1 while field `field` is edited: the instance's help topic.
  virtual void showFieldHelp(int field);
  int fieldIndex_ = 1;

 private:
  bool readAll(std::string& bytes);
  bool replaceWith(const std::string& bytes, bool keepBackup, const std::string& old);
  void drawRecord();
  Settings settings_;
  int32_t current_ = 0;
  int32_t last_ = 0;
  KeyCode lastKey_ = 0;
  bool modified_ = false;
  bool startingFile_ = false;
};

// The sixteen attribute bits of `word` as yes/no fields under `title`;
// any leaving key (Esc too) stores what the fields hold.
void editAttributes(uint16_t& word, const std::string& title);

}  // namespace carrack

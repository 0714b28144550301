// Writes messages into MESSAGES.DAT or a REP message file: block 1, then
// each message as its header block and its body padded to whole blocks.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/commit/outputfile.h"
#include "qwk/qwkheader.h"

namespace carrack {

enum class BlockOneMode {
  kRewrite,           // block 1 written every time the file is opened
  kWriteWhenCreated,  // block 1 written only into a file this open created
};

class QwkMessageWriter {
 public:
  QwkMessageWriter() = default;
  ~QwkMessageWriter();
  QwkMessageWriter(const QwkMessageWriter&) = delete;
  QwkMessageWriter& operator=(const QwkMessageWriter&) = delete;

  // Opens `path` for adding messages after those already in it, creating the
  // file when it does not exist. Block 1 is `blockOneText` cut or padded with
  // spaces to 128 bytes, written at offset 0 as `mode` says. An existing file
  // that ends in a partial block gets that block padded with spaces, so new
  // messages start on a block boundary. False when the file cannot be
  // created or opened, or block 1 cannot be written.
  bool open(std::string_view path, std::string_view blockOneText, BlockOneMode mode);
  // The same on a copy of `path` made aside: `path` itself changes only at
  // commitStaged, and a writer dropped before that leaves it as it was.
  // False when the copy cannot be made.
  bool openStaged(std::string_view path, std::string_view blockOneText, BlockOneMode mode);
  // The copies openStaged makes from now on are synced before they are
  // put in place: their bytes go to disk while they are written.
  void writeBehind() { writeBehind_ = true; }
  // Puts the copy in place of the file, replacing it. False with errno.
  bool commitStaged();
  // The copy, written out, for a commit that puts it in place itself
  // (ConsumeJournal::stageFile); nullptr when the buffer could not be
  // written.
  OutputFile* finishStaged();
  // Drops the copy; the file stays as it was.
  void discardStaged();
  // Bytes written so far, the buffer included.
  uint64_t size() const;

  bool isOpen() const { return handle_ >= 0; }
  // The file; what is still in the buffer is not in it before flush().
  int handle() const { return handle_; }
  // True when the last open created the file.
  bool created() const { return created_; }

  // Sets `header`'s blockCount to the padded body length / 128 + 1, then
  // writes the header and the body padded with spaces to a multiple of 128.
  // Messages go out through a buffer: false when a write of it came up
  // short (this message's or an earlier one's).
  bool writeMessage(QwkMessageHeader& header, std::string_view body);
  // Writes out what the buffer holds. False when that came up short.
  bool flush();

  void close();

 private:
  bool writeAll(std::string_view bytes);
  bool prepare(std::string_view blockOneText, BlockOneMode mode);
  int handle_ = -1;
  bool created_ = false;
  bool writeBehind_ = false;
  OutputFile staged_;
  std::string pending_;  // messages not yet written
};

// Block 1 of a file: the text cut or padded with spaces to 128 bytes.
std::string blockOneBytes(std::string_view text);

}  // namespace carrack

// Stored messages (*.MSG): the 190-byte header with its attribute bits and
// the import mark, and reading a message into a buffer the caller owns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/rawrecord.h"
#include "core/text/text.h"

namespace carrack {

// The most text a stored message gives; bytes beyond it are ignored.
constexpr size_t kStoredTextLimit = 65520;

// The four bytes at offsets 168..171 that keep a message from going back to
// the host it came from.
constexpr std::string_view kImportMark = "CARK";

enum StoredAttribute : int {
  kAttrPrivate = 0,
  kAttrCrash = 1,
  kAttrReceived = 2,
  kAttrSent = 3,
  kAttrFileAttached = 4,
  kAttrInTransit = 5,
  kAttrOrphan = 6,
  kAttrKillSent = 7,
  kAttrLocal = 8,
  kAttrHold = 9,
  kAttrUnused = 10,
  kAttrFileRequest = 11,
  kAttrReturnReceiptRequest = 12,
  kAttrIsReturnReceipt = 13,
  kAttrAuditRequest = 14,
  kAttrFileUpdateRequest = 15,
};

// The name the setup program shows for an attribute bit; empty outside 0..15.
std::string_view attributeName(int bit);

struct StoredMessageHeader : RawRecord<190> {
  static constexpr size_t kFromAt = 0, kFromWidth = 36;
  static constexpr size_t kToAt = 36, kToWidth = 36;
  static constexpr size_t kSubjectAt = 72, kSubjectWidth = 72;
  static constexpr size_t kDateTimeAt = 144, kDateTimeWidth = 20;
  static constexpr size_t kImportMarkAt = 168;

  // Texts end at their first NUL or fill their field.
  std::string fromUserName() const { return fixedText(kFromAt, kFromWidth); }
  void setFromUserName(std::string_view v) { setFixedText(kFromAt, kFromWidth, v); }
  std::string toUserName() const { return fixedText(kToAt, kToWidth); }
  void setToUserName(std::string_view v) { setFixedText(kToAt, kToWidth, v); }
  std::string subject() const { return fixedText(kSubjectAt, kSubjectWidth); }
  void setSubject(std::string_view v) { setFixedText(kSubjectAt, kSubjectWidth, v); }
  std::string dateTime() const { return fixedText(kDateTimeAt, kDateTimeWidth); }
  void setDateTime(std::string_view v) { setFixedText(kDateTimeAt, kDateTimeWidth, v); }

  uint16_t timesRead() const { return u16(164); }
  void setTimesRead(uint16_t v) { setU16(164, v); }
  uint16_t destNode() const { return u16(166); }
  void setDestNode(uint16_t v) { setU16(166, v); }
  uint16_t origNode() const { return u16(168); }
  void setOrigNode(uint16_t v) { setU16(168, v); }
  uint16_t cost() const { return u16(170); }
  void setCost(uint16_t v) { setU16(170, v); }
  uint16_t origNet() const { return u16(172); }
  void setOrigNet(uint16_t v) { setU16(172, v); }
  uint16_t destNet() const { return u16(174); }
  void setDestNet(uint16_t v) { setU16(174, v); }
  PackedDateTime dateWritten() const { return {u16(176), u16(178)}; }
  void setDateWritten(PackedDateTime v) {
    setU16(176, v.date);
    setU16(178, v.time);
  }
  PackedDateTime dateArrived() const { return {u16(180), u16(182)}; }
  void setDateArrived(PackedDateTime v) {
    setU16(180, v.date);
    setU16(182, v.time);
  }
  uint16_t replyTo() const { return u16(184); }
  void setReplyTo(uint16_t v) { setU16(184, v); }
  uint16_t attribute() const { return u16(186); }
  void setAttribute(uint16_t v) { setU16(186, v); }
  uint16_t nextReply() const { return u16(188); }
  void setNextReply(uint16_t v) { setU16(188, v); }

  // Attribute bits by number; bits above 15 are never set.
  bool hasAttribute(int bit) const { return bitTest(attribute(), bit); }
  void setAttributeBit(int bit, bool on) { setAttribute(bitSet(attribute(), bit, on)); }

  bool hasImportMark() const;
  void setImportMark() { setRaw(kImportMarkAt, kImportMark); }

 private:
  std::string fixedText(size_t off, size_t width) const;
  // The value up to its first NUL, cut to width - 1 characters, then NULs to
  // the end of the field.
  void setFixedText(size_t off, size_t width, std::string_view v);
};

// What one read of a stored message found.
struct StoredMessageRead {
  bool headerComplete = false;  // all 190 header bytes were in the file
  size_t textLength = 0;        // bytes of text placed in the buffer
};

// Reads the header from the current position (a fresh handle: offset 0).
// The header is cleared first, so bytes a short file lacks read as 0.
// False when fewer than 190 bytes were there.
bool readStoredHeader(int handle, StoredMessageHeader& header);

// Reads the rest of the file into `buffer`, at most `capacity` bytes and
// never more than kStoredTextLimit. Returns the number of bytes read.
// `fileSize`, when known (the size the file had when opened), spares the
// read that would only find its end.
size_t readStoredText(int handle, uint8_t* buffer, size_t capacity, uint64_t fileSize = 0);

// The header, then the text.
StoredMessageRead readStoredMessage(int handle, StoredMessageHeader& header, uint8_t* buffer,
                                    size_t capacity);

// Opens a stored message found in an area for reading, without following a
// link and only when it is a regular file (a message from outside must not
// lead the suite elsewhere). A handle, or -1 with errno.
// `opened`, when given, gets the inode and size the file had when opened.
struct OpenedFile {
  uint64_t inode = 0;
  uint64_t size = 0;
};
int openStoredMessage(const std::string& foundPath, OpenedFile* opened = nullptr);

// Puts the import mark into the message at `foundPath` when it is still the
// regular file of inode `inode`: its header is read again (bytes a short
// file lacks as 0), marked and written back whole. False with errno.
bool markStoredMessage(const std::string& foundPath, uint64_t inode);

// Puts the import mark into the header and writes the 190 header bytes back
// at offset 0; the text is not touched. False when the write fell short.
bool markExported(int handle, StoredMessageHeader& header);

}  // namespace carrack

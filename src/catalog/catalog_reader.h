// The catalog: its lines checked, then read as whole entries from the last
// line to the first.
#ifndef TALVERN_CATALOG_CATALOG_READER_H_
#define TALVERN_CATALOG_CATALOG_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/name_look_ahead.h"
#include "base/stop_flag.h"

namespace talvern {

struct CatalogEntry;
struct Definition;
class FileSystem;

struct CatalogLayout {
  // Length of the first line plus its line end (2 for CR LF, 1 for LF).
  int recordLength = 0;
  // File length / record length, rounded (halves to even).
  std::int64_t recordCount = 0;
  // The first line ended with LF alone.
  bool lfOnly = false;
};

class CatalogReader {
 public:
  CatalogReader() = default;
  ~CatalogReader();
  CatalogReader(const CatalogReader&) = delete;
  CatalogReader& operator=(const CatalogReader&) = delete;

  // Opens the catalog the definition names (resolved through `files`) and
  // derives its layout from its first line. Every line must be as long as
  // that one and end alike: each line end (CR LF or LF, as the first line
  // ends) must close a record. After the last line end the file may hold
  // nothing, one line of the full length without its line end, and either
  // followed by a DOS end-of-file byte 0x1A. The lines are checked as Next
  // reads them (the end of the file here); at the first that breaks this,
  // the file is read from its start and the first bad line in file order
  // is named: "Bad record length in QEL.TXT line 7 (expected 79
  // characters, found 14)". "File not found" for a missing catalog, "Input
  // past end of file" for an empty one. `stop` is looked at between the
  // blocks read; the entries are read from the same open file. Needs the
  // definition's header only: the catalog name, the description width, the
  // extended-line count.
  Status Open(const FileSystem& files, const Definition& definition, StopFlag stop = {});

  // `fault` ended a run before Next had read every line: the first bad
  // line of the catalog, when it has one, is named instead, as though
  // every line had been checked at the open. Otherwise `fault`.
  Error FirstFault(Error fault);

  // The next entry up: a main line with the continuation lines that stand
  // directly above it, the nearest first; lines beyond the entry's
  // extended-line count are read and dropped, and so are continuation
  // lines below the last main line, which belong to no entry. False once
  // the first line has been read. The stop flag is looked at before each
  // line.
  Result<bool> Next(CatalogEntry* entry);

  // Has Next hand `ahead` (null: nothing) the name columns of the main
  // line two entries up from each entry it gives, when the block in memory
  // holds that line, so its look-up can start early; Next reads the line
  // again when its turn comes.
  void HandUpcomingNames(NameLookAhead* ahead) { ahead_ = ahead; }

 private:
  // Record n (from 1) with its line end, always recordLength bytes: bytes
  // past the end of the file read as spaces. Valid until the next call.
  // Records are read in blocks of about 64 KiB that end at the record
  // asked for, so a pass from the last record to the first reads each
  // byte once, one read per block.
  // Lines not yet checked are checked as their block is read.
  Result<std::string_view> ReadRecord(std::int64_t number);
  // Record n from the block in memory, or nothing when the block does not
  // hold it.
  std::string_view BlockRecord(std::int64_t number) const;
  // Checks every line from the start of the file: the first bad one, or
  // ok. Afterwards no line is checked again.
  Status ScanLines();
  // The first bad line, once record `number` was found bad.
  Error BadLineError(std::int64_t number);
  void ParseMainLine(std::string_view record, CatalogEntry* entry) const;
  // The entry's continuation lines handed to spareLines_, their buffers
  // kept for the lines of the entries read next.
  void SpareExtendedLines(CatalogEntry* entry);
  // `text` added to the entry's continuation lines, in a spare buffer when
  // there is one.
  void KeepExtendedLine(std::string_view text, CatalogEntry* entry);
  // Hands ahead_ the name of the entry two up from the one whose main line
  // stands above next_, scanning on from the one handed last.
  void HandUpcoming();

  int fd_ = -1;
  std::string name_;
  int descriptionWidth_ = 0;
  int extendedLineCount_ = 0;
  StopFlag stop_;
  CatalogLayout layout_;
  // Every line is known good, or the first bad one was named.
  bool checked_ = false;
  // The records wholly in the file; what follows them was checked at the
  // open.
  std::int64_t wholeRecords_ = 0;
  // The record Next reads first.
  std::int64_t next_ = 0;
  // Records blockFirst_ to blockFirst_ + blockCount_ - 1, one after another.
  std::string block_;
  std::int64_t blockFirst_ = 0;
  std::int64_t blockCount_ = 0;
  // Buffers of continuation lines given back by entries read into again.
  std::vector<std::string> spareLines_;
  NameLookAhead* ahead_ = nullptr;
  // The main line whose name was handed ahead last, 0 for none.
  std::int64_t handed_ = 0;
};

// Columns 1 and 2 both spaces.
bool IsContinuationLine(std::string_view record);
// The first "*" of the record stands in column 33.
bool HasOfflineMark(std::string_view record);

}  // namespace talvern

#endif  // TALVERN_CATALOG_CATALOG_READER_H_

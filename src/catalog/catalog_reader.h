// The catalog: sizing, reading by record number, and parsing its lines.
#ifndef TALVERN_CATALOG_CATALOG_READER_H_
#define TALVERN_CATALOG_CATALOG_READER_H_

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/stop_flag.h"
#include "disk/input_fault.h"

namespace talvern {

struct CatalogEntry;
class FileSystem;

struct CatalogLayout {
  // Length of the first line plus its line end (2 for CR LF, 1 for LF).
  int recordLength = 0;
  // File length / record length, rounded (halves to even).
  std::int64_t recordCount = 0;
  // The first line ended with LF alone.
  bool lfOnly = false;
};

// Derives the layout of the catalog `catalogName` (resolved through
// `files`) from its first line, and checks that every line is as long as
// that one and ends alike: each line end (CR LF or LF, as the first line
// ends) must close a record. After the last line end the file may hold
// nothing, one line of the full length without its line end, and either
// followed by a DOS end-of-file byte 0x1A. The first line that breaks
// this is named: "Bad record length in QEL.TXT line 7 (expected 79
// characters, found 14)". "File not found" for a missing catalog, "Input
// past end of file" for an empty one. The file is read in large blocks;
// when `stop` is non-null and becomes non-zero between two, this
// returns false and leaves *fault empty.
[[nodiscard]] bool SizeCatalog(const FileSystem& files, const std::string& catalogName,
                               CatalogLayout* layout, InputFault* fault, StopFlag stop = {});

// The catalog opened for reading fixed-length records by number.
class CatalogFile {
 public:
  CatalogFile() = default;
  ~CatalogFile();
  CatalogFile(const CatalogFile&) = delete;
  CatalogFile& operator=(const CatalogFile&) = delete;

  [[nodiscard]] bool Open(const FileSystem& files, const std::string& catalogName,
                          const CatalogLayout& layout, InputFault* fault);
  // Record n (from 1) with its line end, always recordLength bytes: bytes
  // past the end of the file read as spaces. *record stays valid until the
  // next call. Records are read in blocks of about 64 KiB that end at the
  // record asked for, so a pass from the last record to the first reads
  // each byte once, one read per block.
  [[nodiscard]] bool ReadRecord(std::int64_t number, std::string_view* record, InputFault* fault);
  void Close();

 private:
  int fd_ = -1;
  std::string name_;
  CatalogLayout layout_;
  // Records blockFirst_ to blockFirst_ + blockCount_ - 1, one after another.
  std::string block_;
  std::int64_t blockFirst_ = 0;
  std::int64_t blockCount_ = 0;
};

// Columns 1 and 2 both spaces.
bool IsContinuationLine(std::string_view record);
// The first "*" of the record stands in column 33.
bool HasOfflineMark(std::string_view record);
// Columns 3 to 76 of the line text (never its line end).
std::string_view ExtendedLineOf(std::string_view record, const CatalogLayout& layout);
// Fills name, size, dateText, month, day, year, catalogDate, description
// (descriptionWidth characters from column 34) and code (the line's last
// three columns). Other fields are left alone.
void ParseMainLine(std::string_view record, const CatalogLayout& layout, int descriptionWidth,
                   CatalogEntry* entry);

}  // namespace talvern

#endif  // TALVERN_CATALOG_CATALOG_READER_H_

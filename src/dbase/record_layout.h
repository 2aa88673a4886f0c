// Lays each catalog entry out as one record of the run's eleven fields.
#ifndef TALVERN_DBASE_RECORD_LAYOUT_H_
#define TALVERN_DBASE_RECORD_LAYOUT_H_

#include <array>
#include <numeric>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/definition.h"

namespace talvern {

struct CatalogEntry;

// The deletion flag, then the fields at their widths: 447 bytes.
inline constexpr int kRecordLength =
    1 + std::accumulate(kFieldWidths.begin(), kFieldWidths.end(), 0);

class RecordLayout {
 public:
  // Extended lines 1 to `extendedLineCount` are placed; the slots after
  // them stay blank.
  explicit RecordLayout(int extendedLineCount);

  // The record of `entry`, valid until the next call. The record is laid
  // over the one before it in a single buffer, made once as spaces: a
  // value shorter than its field replaces only its own length, and the
  // rest of the field keeps what the last record left there (spaces until
  // a value first reached it), so a record's bytes are those of its values
  // over the records before it. A size that does not fit nine columns is
  // refused before anything is placed.
  Result<std::string_view> Lay(const CatalogEntry& entry);

 private:
  // Copies the start of `value` into field `row`, at most its width.
  void Place(int row, std::string_view value);

  int extendedLineCount_;
  std::string buffer_ = std::string(kRecordLength, ' ');
  // Which extended slots of buffer_ hold nothing but blanks.
  std::array<bool, kOfflineRow - kFirstExtendedRow> extendedBlank_;
  // One past the last extended slot that holds more than blanks.
  int filledEnd_ = 0;
};

}  // namespace talvern

#endif  // TALVERN_DBASE_RECORD_LAYOUT_H_

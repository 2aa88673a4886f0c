// Reads TALVERN.DEF in the two steps the start-up order needs.
#ifndef TALVERN_DEFINITION_DEFINITION_READER_H_
#define TALVERN_DEFINITION_DEFINITION_READER_H_

#include <string>
#include <vector>

#include "base/error.h"
#include "model/definition.h"

namespace talvern {

class FileSystem;

inline constexpr char kDefinitionFileName[] = "TALVERN.DEF";

class DefinitionReader {
 public:
  // `files` must outlive this object.
  explicit DefinitionReader(const FileSystem& files);

  // Opens TALVERN.DEF in the working folder and reads header lines 1 to 7
  // into *definition. Also refuses, with "Illegal function call" and a
  // reason, a field count below 11 and an extended-line count outside 0-5,
  // and with "Overflow", before it is held whole, a file over 1 MiB or one
  // with a line over 64 KiB.
  // Any fault is an input error naming the file and line ("Overflow in
  // TALVERN.DEF line 3 (...)").
  Status ReadHeader(Definition* definition);

  // Reads the field table, the search-list count and the search list, then
  // pads the default description to descriptionWidth. Call after
  // ReadHeader succeeded. Any fault is an input error, as there.
  Status ReadTables(Definition* definition);

 private:
  // The next line from the read position, without its line end; false when
  // the position is at the end of the file.
  bool ReadLine(std::string* line);
  // One item of the field table or the search list; false when the file
  // ends before the item begins.
  bool ReadTextItem(std::string* value);
  bool ReadNumberItem(double* value);
  // Whether a line end (CR LF or LF) starts at the read position.
  bool AtLineEnd() const;
  // Consumes the line end at the read position, or nothing at the end of
  // the file; either way the position moves on to the next line.
  void ConsumeLineEnd();
  // After a quoted or number item: skips spaces and consumes a following
  // comma or line end.
  void FinishItem();

  const FileSystem& files_;
  std::string text_;    // the whole file, 1 MiB at most
  std::size_t at_ = 0;  // read position in text_
  int line_ = 0;        // number of the line the position is on
};

}  // namespace talvern

#endif  // TALVERN_DEFINITION_DEFINITION_READER_H_

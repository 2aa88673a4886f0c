#include "writeback/write_catalog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "base/text.h"
#include "catalog/catalog_writer.h"
#include "commit/output_target.h"
#include "commit/temporary_files.h"
#include "dbase/code_page.h"
#include "dbase/database_path.h"
#include "dbase/dbf_reader.h"
#include "dbase/field_rules.h"
#include "definition/definition_reader.h"
#include "files/file_access.h"
#include "files/file_error.h"
#include "files/file_system.h"
#include "files/input_fault.h"
#include "model/definition.h"
#include "summary/summary_report.h"

namespace talvern {

namespace fs = std::filesystem;

namespace {

std::string Counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The types other writers give these fields: GDAL writes no logical field,
// and through a CSV file text or number fields where the run wrote others.
bool IsOtherWritersType(int row, const DbfField& field) {
  switch (row) {
    case kSizeRow:
      return field.type == 'N' || field.type == 'C';
    case kDateRow:
      return field.type == 'D' || (field.width == 8 && (field.type == 'C' || field.type == 'N'));
    case kOfflineRow:
      return field.type == 'L' || field.type == 'C' || (field.type == 'N' && field.width == 1);
    default:
      return false;
  }
}

// A reader waiting at a named pipe `target` that a write-back ends without
// writing to would wait for ever: it is given the end of the file.
void EndPipeReadersWait(const FileSystem& files, const std::string& target) {
  if (target != kStandardOutputName) {
    EndReadersWait(files.base() / fs::path(target));
  }
}

// The most of a .cpg file that is read: far more than any code page name.
constexpr std::size_t kCpgBytes = 256;

class CatalogFromDatabase {
 public:
  // The temporary files of runs that did not end that Run removes go to
  // *removed.
  CatalogFromDatabase(const FileSystem& files, const std::string& target, int standardOutput,
                      StopFlag stop, std::vector<std::string>* removed)
      : files_(files),
        target_(target),
        standardOutput_(standardOutput),
        stop_(stop),
        output_(stop),
        removed_(*removed) {}

  // After a success, what the user should know all the same.
  const std::vector<std::string>& warnings() const { return warnings_; }

  Result<WrittenCatalog> Run() {
    Status status = ReadDefinition();
    if (status.ok()) {
      status = CheckTarget();
    }
    // Standard output, a device or a named pipe is written through: no
    // temporary file is made, so no folder is cleaned up.
    if (std::optional<fs::path> folder = output_.temporaryFolder(); status.ok() && folder) {
      removed_ = RemoveStaleTemporaries(std::span<const fs::path>(&*folder, 1), stop_);
    }
    if (status.ok()) {
      status = OpenDatabase();
    }
    if (status.ok()) {
      status = ReadRecords();
    }
    // Said before the catalog takes its place, so nothing after that can
    // run out of memory.
    WrittenCatalog written;
    if (status.ok()) {
      written.line = "Wrote " + Counted(entries_, "entry", "entries") + " and " +
                     Counted(continuationLines_, "continuation line", "continuation lines") +
                     " to " + (target_ == kStandardOutputName ? "standard output" : target_) +
                     "; skipped " + Counted(deleted_, "deleted record", "deleted records");
      written.toStandardOutput = output_.isStandardOutput();
      status = Write();
    }
    if (!status.ok()) {
      EndPipeReadersWait(files_, target_);
      return status.error();
    }
    return written;
  }

 private:
  Status ReadDefinition() {
    DefinitionReader reader(files_);
    Status status = reader.ReadHeader(&definition_);
    if (status.ok()) {
      status = reader.ReadTables(&definition_);
    }
    if (!status.ok()) {
      return status;
    }
    Result<std::string> database = DatabasePath(files_, definition_.databaseName);
    if (!database.ok()) {
      return UnresolvedFaultError(definition_.databaseName, database.error());
    }
    databasePath_ = std::move(*database);
    if (databasePath_.empty()) {
      return InputFaultError(kIllegalFunctionCallMessage, kDefinitionFileName, 6,
                             "the database name holds no file name");
    }
    // Other writers name the file TALVERN.dbf: the name is matched without
    // regard to case, as the run matches its other names.
    Result<fs::path> found = FindIgnoringCase(databasePath_, "the database");
    if (!found.ok()) {
      return found.error();
    }
    if (!found->empty()) {
      databasePath_ = found->string();
    }
    databaseShown_ = files_.Shown(databasePath_);
    return Status();
  }

  // The one file `path` names whatever its case; empty when there is none
  // (or its folder leads nowhere, which opening it then says). Two or more
  // are refused, naming them all: either could be `what`. A folder that
  // cannot be listed is refused too: what it holds is not known.
  Result<fs::path> FindIgnoringCase(const fs::path& path, const std::string& what) const {
    const fs::path folder = path.parent_path();
    std::vector<std::string> matches;
    if (ListingEnd listed = NamesIgnoringCase(folder, path.filename().string(), &matches);
        listed.error != 0 && !listed.Missing()) {
      return UnresolvedFaultError(files_.Shown(path), InputError(files_.Shown(folder) + ": " +
                                                                 std::strerror(listed.error)));
    }
    if (matches.size() <= 1) {
      return matches.empty() ? fs::path() : folder / matches[0];
    }
    for (std::string& match : matches) {
      match = files_.Shown(folder / match);
    }
    return InputError(JoinedList(matches) + " differ only by case, and either could be " + what +
                      ": remove or rename one");
  }

  // The code page of the text fields: the header's language byte, or when
  // it gives none (0) the .cpg file beside the database, as GDAL writes it.
  Result<int> CodePage() const {
    unsigned char languageByte = database_.languageByte();
    int codePage = CodePageOfLanguageByte(languageByte);
    if (codePage == 0) {
      return InputError(databaseShown_ + ": language byte " + HexByte(languageByte) +
                        " names no code page this program knows");
    }
    if (languageByte != 0) {
      return codePage;
    }
    Result<fs::path> cpg = FindIgnoringCase(fs::path(databasePath_).replace_extension(".cpg"),
                                            "the database's code page file");
    if (!cpg.ok()) {
      return cpg.error();
    }
    if (cpg->empty()) {
      return codePage;
    }
    std::string shown = files_.Shown(*cpg);
    FileError error;
    int fd = OpenToRead(*cpg, &error);
    if (fd < 0) {
      return OpenFaultError(shown, error);
    }
    std::string text;
    int failure = ReadAt(fd, kCpgBytes, 0, &text);
    ::close(fd);
    if (failure != 0) {
      return InputFaultError(kDeviceErrorMessage, shown, 0,
                             DescribeFileError(failure, FileOperation::kOpen).text);
    }
    Result<int> named = CodePageOfCpgText(text);
    if (!named.ok()) {
      return InputError(shown + ": " + named.error().text);
    }
    return named;
  }

  // Finds where FILE leads. The run's other files are never written, and
  // the catalog only as the run's outputs are: replaced at its own name,
  // the earlier one kept as NAME.bak, so an edit written back can be taken
  // back.
  Status CheckTarget() {
    Status found;
    const fs::path path = files_.base() / fs::path(target_);
    if (target_ == kStandardOutputName) {
      found = output_.FindStandardOutput(standardOutput_);
    } else {
      std::string fileName = path.filename().string();
      if (fileName.empty() || fileName == "." || fileName == "..") {
        return InputError("--write-catalog needs the name of a file to write, not \"" + target_ +
                          "\"");
      }
      found = output_.Find(path, target_, standardOutput_);
    }
    if (!found.ok()) {
      return found;
    }
    Result<fs::path> catalog = files_.Resolve(definition_.catalogName);
    if (!catalog.ok()) {
      return UnresolvedFaultError(definition_.catalogName, catalog.error());
    }
    // A name of another case, or a link to it, is the catalog the run
    // reads, unless it is a file of its own.
    std::error_code error;
    const bool toCatalog =
        output_.replaces() && output_.Writes(*catalog) &&
        (!fs::exists(fs::symlink_status(path, error)) || fs::equivalent(path, *catalog, error));
    const fs::path catalogBackup = BackupBeside(*catalog);
    const std::string catalogBackupShown = files_.Shown(catalogBackup);
    if (toCatalog) {
      if (found = output_.Find(*catalog, files_.Shown(*catalog), -1); !found.ok()) {
        return found;
      }
      if (found = output_.KeepEarlierAs(catalogBackup, catalogBackupShown); !found.ok()) {
        return found;
      }
    }
    struct Kept {
      Result<fs::path> path;
      std::string name;
      std::string what;
    } kept[] = {
        {files_.Resolve(kDefinitionFileName), kDefinitionFileName,
         std::string(kDefinitionFileName) + ", the definition file"},
        {toCatalog ? fs::path() : *catalog, definition_.catalogName,
         definition_.catalogName + ", the catalog " + kDefinitionFileName + " names"},
        // The earlier catalog a write-back keeps, which may be a second
        // name of the catalog after a write-back that did not end.
        {toCatalog ? fs::path() : catalogBackup, catalogBackupShown,
         catalogBackupShown + ", the catalog's backup"},
        {fs::path(databasePath_), databaseShown_,
         databaseShown_ + ", the database " + kDefinitionFileName + " names"},
        // The earlier database a run keeps, which may hold the edit being
        // written back.
        {fs::path(BackupName(databasePath_)), BackupName(databaseShown_),
         BackupName(databaseShown_) + ", the database's backup"},
        {files_.Resolve(kSummaryFileName), kSummaryFileName,
         std::string(kSummaryFileName) + ", the run's summary"},
    };
    for (const Kept& file : kept) {
      // Unless it is known where a file is, it is not known whether FILE
      // would replace it.
      if (!file.path.ok()) {
        return UnresolvedFaultError(file.name, file.path.error());
      }
      if (file.path.value().empty() || !output_.Writes(file.path.value())) {
        continue;
      }
      // Standard output is written into, not replaced: "talvern
      // --write-catalog - >> TALVERN.DBF".
      if (output_.isStandardOutput()) {
        return InputError("Will not write into " + file.what +
                          ", which is standard output: write it elsewhere and move it");
      }
      return InputError("Will not replace " + file.what + ": write it elsewhere and move it");
    }
    return Status();
  }

  Status OpenDatabase() {
    if (Status opened = database_.Open(databasePath_, databaseShown_); !opened.ok()) {
      return opened;
    }

    // Rows 1 to 5, the extended lines kept and OFFLINE must be there; the
    // other extended lines may be missing, but if there they must be blank.
    for (int row = 0; row < static_cast<int>(kFieldCount); ++row) {
      const FieldSpec& wanted = definition_.fields[static_cast<std::size_t>(row)];
      const DbfField* field = database_.FindField(StoredFieldName(wanted.name));
      bool needed = row < kFirstExtendedRow || row == kOfflineRow ||
                    row < kFirstExtendedRow + definition_.extendedLineCount;
      if (field == nullptr) {
        if (needed) {
          return InputError(databaseShown_ + " has no field " + wanted.name);
        }
        continue;
      }
      std::string expected = UpperCase(wanted.type);
      std::string type(1, field->type);
      if (type != "C" && type != "N" && type != "D" && type != "L") {
        return InputError(databaseShown_ + ": field " + wanted.name + " has type " + type +
                          ", which is not read (C, N, D or L)");
      }
      if (type != expected && !IsOtherWritersType(row, *field)) {
        return InputError(databaseShown_ + ": field " + wanted.name + " has type " + type +
                          ", but " + kDefinitionFileName + " gives " + wanted.type);
      }
      columns_[row] = field;
    }

    Result<int> codePage = CodePage();
    if (!codePage.ok()) {
      return codePage.error();
    }
    if (Status opened = converter_.Open(*codePage); !opened.ok()) {
      return InputError(databaseShown_ + ": " + opened.error().text);
    }
    return Status();
  }

  Status ReadRecords() {
    CatalogWriter writer(definition_);
    std::string record;
    for (;;) {
      Result<bool> read = database_.ReadRecord(&record);
      if (!read.ok()) {
        return read.error();
      }
      if (!*read) {
        break;
      }
      if (Status stop = CheckStop(); !stop.ok()) {
        return stop;
      }
      if (IsDeletedRecord(record)) {
        ++deleted_;
        continue;
      }
      RecordFields fields;
      for (int row = 0; row < static_cast<int>(kFieldCount); ++row) {
        if (columns_[row] == nullptr) {
          continue;
        }
        Result<std::string> text = TakeField(record, row, writer);
        if (!text.ok()) {
          return text.error();
        }
        fields[static_cast<std::size_t>(row)] = std::move(*text);
      }
      Result<CatalogLines> lines = writer.WriteEntry(fields);
      if (!lines.ok()) {
        return InRecord(lines.error());
      }
      blocks_.push_back(std::move(lines->text));
      ++entries_;
      continuationLines_ += lines->continuationLines;
    }
    if (blocks_.empty()) {
      blocks_.push_back(writer.BlankLine());
      continuationLines_ = 1;
    }
    return Status();
  }

  // The bytes of one field; text fields are turned into code page 437.
  Result<std::string> TakeField(const std::string& record, int row, const CatalogWriter& writer) {
    const DbfField& field = *columns_[row];
    std::string raw = record.substr(static_cast<std::size_t>(field.offset),
                                    static_cast<std::size_t>(field.width));
    if (field.type != 'C') {
      return raw;
    }
    Result<std::string> text = converter_.Convert(raw);
    if (!text.ok()) {
      return InRecord(writer.InField(row, text.error()));
    }
    return text;
  }

  // "TALVERN.DBF record 3, " before the error's text.
  Error InRecord(const Error& error) const {
    return InputError(databaseShown_ + " record " + std::to_string(database_.recordNumber()) +
                      ", " + error.text);
  }

  // The run reads the catalog from its last line up, so the last record's
  // lines come first.
  Status Write() {
    Status status = output_.Open();
    for (auto block = blocks_.rbegin(); status.ok() && block != blocks_.rend(); ++block) {
      status = output_.Write(*block);
    }
    if (!status.ok()) {
      return status;
    }
    return output_.Commit(&warnings_);
  }

  // A stopped error once a stop signal came.
  Status CheckStop() const {
    int signal = stop_.signal();
    if (signal == 0) {
      return Status();
    }
    Error stopped = StoppedError(signal);
    stopped.text += "; nothing was written";
    return stopped;
  }

  const FileSystem& files_;
  const std::string target_;
  const int standardOutput_;
  StopFlag stop_;
  OutputTarget output_;
  Definition definition_;
  std::string databasePath_;
  std::string databaseShown_;
  DbfReader database_;
  const DbfField* columns_[kFieldCount] = {};
  Cp437Converter converter_;
  std::vector<std::string> blocks_;
  std::int64_t entries_ = 0;
  std::int64_t continuationLines_ = 0;
  std::int64_t deleted_ = 0;
  std::vector<std::string>& removed_;
  std::vector<std::string> warnings_;
};

}  // namespace

Result<WrittenCatalog> WriteCatalog(const FileSystem& files, const std::string& target,
                                    int standardOutput, StopFlag stop,
                                    std::vector<std::string>* removed,
                                    std::vector<std::string>* warnings) {
  std::vector<std::string> unused;
  try {
    CatalogFromDatabase writer(files, target, standardOutput, stop,
                               removed != nullptr ? removed : &unused);
    Result<WrittenCatalog> written = writer.Run();
    if (warnings != nullptr) {
      *warnings = writer.warnings();
    }
    return written;
  } catch (const std::bad_alloc&) {
    // The writer and all it held are gone by now: there is room to say so.
    EndPipeReadersWait(files, target);
    return OutputError(std::string(kOutOfMemoryText) + "; nothing was written");
  }
}

}  // namespace talvern

#include "writeback/write_catalog.h"

#include <filesystem>
#include <vector>

#include "base/stop_flag.h"
#include "catalog/catalog_writer.h"
#include "dbase/code_page.h"
#include "dbase/db_service.h"
#include "dbase/dbf_reader.h"
#include "definition/definition_reader.h"
#include "disk/durable_file.h"
#include "disk/file_system.h"
#include "disk/input_fault.h"
#include "disk/same_file.h"
#include "model/definition.h"
#include "summary/summary_report.h"

namespace talvern {

namespace fs = std::filesystem;

namespace {

std::string Counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// How messages name a path: relative to the working folder when inside it.
std::string Shown(const fs::path& path, const fs::path& base) {
  fs::path relative = path.lexically_relative(base);
  if (relative.empty() || *relative.begin() == "..") {
    return path.string();
  }
  return relative.string();
}

class CatalogFromDatabase {
 public:
  CatalogFromDatabase(const FileSystem& files, const std::string& target, StopFlag stop)
      : files_(files), target_(target), stop_(stop) {}

  WriteCatalogResult Run() {
    if (!ReadDefinition() || !CheckTarget() || !OpenDatabase() || !ReadRecords() || !Write()) {
      return result_;
    }
    result_.message = "Wrote " + Counted(entries_, "entry", "entries") + " and " +
                      Counted(continuationLines_, "continuation line", "continuation lines") +
                      " to " + target_ + "; skipped " +
                      Counted(deleted_, "deleted record", "deleted records");
    return result_;
  }

 private:
  bool ReadDefinition() {
    DefinitionReader reader(files_);
    Status status = reader.ReadHeader(&definition_);
    if (status.ok()) {
      status = reader.ReadTables(&definition_);
    }
    if (!status.ok()) {
      return Refuse(status.error().text);
    }
    databasePath_ = DatabasePath(files_, definition_.databaseName);
    if (databasePath_.empty()) {
      return Refuse(DescribeFault(InputFault{kIllegalFunctionCallMessage, kDefinitionFileName, 6,
                                             "the database name holds no file name"}));
    }
    databaseShown_ = Shown(databasePath_, files_.base());
    return true;
  }

  // The run's own files are never replaced: a catalog written over the one
  // it came from could not be compared or taken back.
  bool CheckTarget() {
    targetPath_ = files_.base() / fs::path(target_);
    std::string fileName = targetPath_.filename().string();
    if (fileName.empty() || fileName == "." || fileName == "..") {
      return Refuse("--write-catalog needs the name of a file to write, not \"" + target_ + "\"");
    }
    struct Kept {
      fs::path path;
      std::string what;
    } kept[] = {
        {files_.Resolve(kDefinitionFileName),
         std::string(kDefinitionFileName) + ", the definition file"},
        {files_.Resolve(definition_.catalogName),
         definition_.catalogName + ", the catalog " + kDefinitionFileName + " names"},
        {databasePath_, databaseShown_ + ", the database " + kDefinitionFileName + " names"},
        {files_.Resolve(kSummaryFileName), std::string(kSummaryFileName) + ", the run's summary"},
    };
    for (const Kept& file : kept) {
      if (WouldReplace(targetPath_, file.path)) {
        return Refuse("Will not replace " + file.what + ": write it elsewhere and move it");
      }
    }
    return true;
  }

  bool OpenDatabase() {
    if (Status opened = database_.Open(databasePath_, databaseShown_); !opened.ok()) {
      return Refuse(opened.error().text);
    }

    // Rows 1 to 5, the extended lines kept and OFFLINE must be there; the
    // other extended lines may be missing, but if there they must be blank.
    for (int row = 0; row < static_cast<int>(kFieldCount); ++row) {
      const FieldSpec& wanted = definition_.fields[static_cast<std::size_t>(row)];
      const DbfField* field = database_.FindField(WithoutSpaces(wanted.name));
      bool needed = row < kFirstExtendedRow || row == kOfflineRow ||
                    row < kFirstExtendedRow + definition_.extendedLineCount;
      if (field == nullptr) {
        if (needed) {
          return Refuse(databaseShown_ + " has no field " + wanted.name);
        }
        continue;
      }
      std::string expected = UpperCase(wanted.type);
      std::string type(1, field->type);
      if (type != "C" && type != "N" && type != "D" && type != "L") {
        return Refuse(databaseShown_ + ": field " + wanted.name + " has type " + type +
                      ", which is not read (C, N, D or L)");
      }
      if (type != expected) {
        return Refuse(databaseShown_ + ": field " + wanted.name + " has type " + type + ", but " +
                      kDefinitionFileName + " gives " + wanted.type);
      }
      columns_[row] = field;
    }

    if (Status opened = converter_.Open(database_.languageByte()); !opened.ok()) {
      return Refuse(databaseShown_ + ": " + opened.error().text);
    }
    return true;
  }

  bool ReadRecords() {
    CatalogWriter writer(definition_.descriptionWidth, definition_.extendedLineCount);
    std::string record;
    for (;;) {
      Result<bool> read = database_.ReadRecord(&record);
      if (!read.ok()) {
        return Refuse(read.error().text);
      }
      if (!*read) {
        break;
      }
      if (Stopped()) {
        return false;
      }
      if (IsDeletedRecord(record)) {
        ++deleted_;
        continue;
      }
      RecordFields fields;
      fields.extendedLines.resize(kExtendedFields);
      std::string* texts[kFieldCount] = {&fields.name,
                                         &fields.size,
                                         &fields.date,
                                         &fields.description,
                                         &fields.code,
                                         &fields.extendedLines[0],
                                         &fields.extendedLines[1],
                                         &fields.extendedLines[2],
                                         &fields.extendedLines[3],
                                         &fields.extendedLines[4],
                                         &fields.offline};
      for (int row = 0; row < static_cast<int>(kFieldCount); ++row) {
        if (columns_[row] != nullptr && !TakeField(record, row, texts[row])) {
          return false;
        }
      }
      std::string lines;
      int continuation = 0;
      FieldFault fault;
      if (!writer.WriteEntry(fields, &lines, &continuation, &fault)) {
        return Refuse(RecordPlace(fault.row) + ": " + fault.reason);
      }
      blocks_.push_back(std::move(lines));
      ++entries_;
      continuationLines_ += continuation;
    }
    if (blocks_.empty()) {
      blocks_.push_back(writer.BlankLine());
      continuationLines_ = 1;
    }
    return true;
  }

  // The bytes of one field; text fields are turned into code page 437.
  bool TakeField(const std::string& record, int row, std::string* text) {
    const DbfField& field = *columns_[row];
    std::string raw = record.substr(static_cast<std::size_t>(field.offset),
                                    static_cast<std::size_t>(field.width));
    if (field.type != 'C') {
      *text = std::move(raw);
      return true;
    }
    Result<std::string> converted = converter_.Convert(raw);
    if (!converted.ok()) {
      return Refuse(RecordPlace(row) + ": " + converted.error().text);
    }
    *text = std::move(*converted);
    return true;
  }

  std::string RecordPlace(int row) const {
    return databaseShown_ + " record " + std::to_string(database_.recordNumber()) + ", field " +
           definition_.fields[static_cast<std::size_t>(row)].name;
  }

  // The run reads the catalog from its last line up, so the last record's
  // lines come first.
  bool Write() {
    DurableFile file;
    bool ok = file.Open(targetPath_, target_);
    for (auto block = blocks_.rbegin(); ok && block != blocks_.rend(); ++block) {
      ok = file.Write(*block);
    }
    if (ok && Stopped()) {
      return false;
    }
    if (!ok || !file.Commit()) {
      result_.code = ExitCode::kOutputFailure;
      result_.message = file.error();
      return false;
    }
    return true;
  }

  // Whether a stop signal came; if so the result says it.
  bool Stopped() {
    int signal = stop_.signal();
    if (signal == 0) {
      return false;
    }
    Error stop = StoppedError(signal);
    result_.code = ExitCodeFor(stop);
    result_.message = stop.text + "; nothing was written";
    return true;
  }

  bool Refuse(std::string message) {
    result_.code = ExitCode::kInputFault;
    result_.message = std::move(message);
    return false;
  }

  const FileSystem& files_;
  const std::string target_;
  StopFlag stop_;
  fs::path targetPath_;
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
  WriteCatalogResult result_;
};

}  // namespace

WriteCatalogResult WriteCatalog(const FileSystem& files, const std::string& target, StopFlag stop) {
  return CatalogFromDatabase(files, target, stop).Run();
}

}  // namespace talvern

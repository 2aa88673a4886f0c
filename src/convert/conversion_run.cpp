#include "convert/conversion_run.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "base/stop_flag.h"
#include "catalog/catalog_reader.h"
#include "dbase/db_service.h"
#include "dbase/record_writer.h"
#include "definition/definition_reader.h"
#include "disk/clock.h"
#include "disk/dates.h"
#include "disk/directory_search.h"
#include "disk/durable_file.h"
#include "disk/file_system.h"
#include "display/console.h"
#include "display/counters.h"
#include "display/status_panel.h"
#include "model/catalog_entry.h"
#include "model/definition.h"
#include "model/version.h"
#include "reconcile/discover_new_files.h"
#include "reconcile/place_entry.h"
#include "reconcile/verify_entry.h"
#include "summary/summary_report.h"

namespace talvern {

namespace {

// Whether two paths name one existing file, or one place where a file is
// still to come.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return (std::filesystem::equivalent(a, b, error) && !error) ||
         a.lexically_normal() == b.lexically_normal();
}

class ConversionRun {
 public:
  explicit ConversionRun(RunContext& context)
      : context_(context),
        panel_(context.console),
        counters_(panel_),
        db_(context.files, [&clock = context.clock] { return clock.Today(); }),
        search_(context.files, context.stop) {}

  RunResult Run() {
    if (!panel_.ShowTitle(kVersionText, context_.stop)) {
      Interrupted();
      return result_;
    }
    context_.console.SetColour(15);
    if (!StartUp() || !Pass() || !EndOfPass()) {
      return result_;
    }
    counters_.Show();
    context_.console.SetColour(7);
    result_.warnings = std::move(warnings_);
    return result_;
  }

 private:
  bool StartUp() {
    DefinitionReader reader(context_.files);
    InputFault fault;
    if (Status status = reader.ReadHeader(&definition_); !status.ok()) {
      return Stop(status.error().text, ExitCode::kInputFault);
    }
    if (!SizeCatalog(context_.files, definition_.catalogName, &layout_, &fault, context_.stop)) {
      // A stop signal during the scan leaves the fault empty.
      return !Interrupted() && StopOnFault(fault);
    }
    std::filesystem::path catalogPath = context_.files.Resolve(definition_.catalogName);
    std::filesystem::path summaryPath = context_.files.Resolve(kSummaryFileName);
    if (SameFile(catalogPath, summaryPath)) {
      return StopOnFault(InputFault{kIllegalFunctionCallMessage, kDefinitionFileName, 1,
                                    "the catalog is the summary file, which the run replaces"});
    }
    if (!summary_.Open(summaryPath)) {
      return Stop(summary_.error());
    }
    if (Status status = reader.ReadTables(&definition_); !status.ok()) {
      return Stop(status.error().text, ExitCode::kInputFault);
    }
    if (!CheckSearchFolders(&fault)) {
      return StopOnFault(fault);
    }
    // Creating the database replaces its file: never let that be one of
    // the run's own inputs.
    std::filesystem::path outputPath = db_.OutputPath(definition_.databaseName);
    if (!outputPath.empty() &&
        (SameFile(outputPath, catalogPath) || SameFile(outputPath, summaryPath) ||
         SameFile(outputPath, context_.files.Resolve(kDefinitionFileName)))) {
      return StopOnFault(InputFault{kIllegalFunctionCallMessage, kDefinitionFileName, 6,
                                    "the output database would replace an input of the run"});
    }
    if (outputPath.empty()) {
      return Stop(FailureMessage(DbStatus::kBadFileName));
    }
    // The database is written under a temporary name beside its place and
    // replaces the earlier file only at the normal end.
    if (!databaseFile_.Open(outputPath, definition_.databaseName)) {
      return Stop(FailureMessage(static_cast<DbStatus>(databaseFile_.failure().code)));
    }
    if (!CreateDatabase()) {
      return false;
    }
    writer_ = std::make_unique<RecordWriter>(db_, handle_, definition_.extendedLineCount);
    if (!catalog_.Open(context_.files, definition_.catalogName, layout_, &fault)) {
      return StopOnFault(fault);
    }
    entry_.offline = 'T';
    entry_.description = definition_.defaultDescription;
    entry_.code = definition_.defaultCode;
    entry_.extendedLines.assign(definition_.extendedLineCount, "");
    return true;
  }

  // Lists every search folder before anything is written, so each written
  // name can be marked known in the listings. One that exists but cannot be
  // listed is a fault: every entry whose file is there would seem missing
  // and be dropped. One that does not exist is noted for the warning after
  // the run.
  bool CheckSearchFolders(InputFault* fault) {
    for (std::size_t i = 0; i < definition_.searchList.size(); ++i) {
      const std::string& prefix = definition_.searchList[i];
      const int line = definition_.searchListLines[i];
      FileError error;
      std::int16_t status = search_.ReadFolder(prefix, &error);
      if (status == kSearchPathNotFound) {
        if (std::find(missing_.begin(), missing_.end(), prefix) == missing_.end()) {
          missing_.push_back(prefix);
          warnings_.push_back("search folder " + prefix + " (" + kDefinitionFileName + " line " +
                              std::to_string(line) +
                              ") does not exist; its entries were counted as removed");
        }
      } else if (status != kSearchMatch) {
        *fault = InputFault{kPathFileAccessMessage, kDefinitionFileName, line,
                            "search folder " + prefix + " cannot be listed: " + error.text};
        return false;
      }
    }
    return true;
  }

  // Creates the output database with its eleven fields in its temporary
  // file, then opens it again for writing; every later record goes through
  // that second handle.
  bool CreateDatabase() {
    DbStatus status =
        db_.OpenHostFile(&handle_, databaseFile_.path(), kDbaseThree, OpenMode::kCreate);
    for (int i = 1; i <= static_cast<int>(kFieldCount) && status == DbStatus::kOk; ++i) {
      const FieldSpec& field = definition_.fields[i - 1];
      status = db_.DefineField(handle_, i, field.name, field.type, field.length, 0);
    }
    if (status == DbStatus::kOk) {
      status = db_.EndDefinition(handle_);
    }
    if (status == DbStatus::kOk) {
      status = db_.CloseFile(&handle_, CloseMode::kKeepHeader);
    }
    if (status == DbStatus::kOk) {
      handle_ = 0;
      status = db_.OpenHostFile(&handle_, databaseFile_.path(), kDbaseThree, OpenMode::kWrite);
    }
    if (status != DbStatus::kOk) {
      return Stop(FailureMessage(status));
    }
    return true;
  }

  bool Pass() {
    ReconcileContext reconcile{definition_, search_, summary_, counters_, context_.stop};
    int extendedIndex = 0;
    std::string_view record;
    for (std::int64_t number = layout_.recordCount; number >= 1; --number) {
      if (Interrupted()) {
        return false;
      }
      InputFault fault;
      if (!catalog_.ReadRecord(number, &record, &fault)) {
        return StopOnFault(fault);
      }
      if (IsContinuationLine(record)) {
        // Lines beyond the slots an entry has are dropped.
        ++extendedIndex;
        if (extendedIndex <= definition_.extendedLineCount) {
          entry_.extendedLines[extendedIndex - 1].assign(ExtendedLineOf(record, layout_));
        }
        continue;
      }
      if (!HandOver()) {
        return false;
      }
      for (std::string& line : entry_.extendedLines) {
        line.clear();
      }
      extendedIndex = 0;
      ParseMainLine(record, layout_, definition_.descriptionWidth, &entry_);
      if (HasOfflineMark(record)) {
        entry_.offline = 'T';
        entry_.found = true;
        counters_.Raise(Counter::kOffline);
        CalendarDate date = ParseDate(entry_.dateText);
        entry_.month = date.month;
        entry_.day = date.day;
        entry_.year = date.year;
        entry_.dateNumber = DateNumber(date.month, date.day, date.year);
      } else {
        entry_.offline = ' ';
        VerifyEntry(reconcile, &entry_);
        if (!entry_.found) {
          summary_.WriteRemoval(entry_.name);
          counters_.Raise(Counter::kRemoved);
        }
      }
      if (!summary_.ok()) {
        return Stop(summary_.error());
      }
    }
    return true;
  }

  // The closing block is written only once the database's last write has
  // succeeded, so it states what the file holds; then the database and the
  // summary take the places of the earlier files, in this order.
  bool EndOfPass() {
    if (!HandOver() || Interrupted()) {
      return false;
    }
    ReconcileContext reconcile{definition_, search_, summary_, counters_, context_.stop};
    std::string failure;
    if (!DiscoverNewFiles(reconcile, *writer_, &entry_, &failure)) {
      return Stop(failure);
    }
    if (Interrupted()) {
      return false;
    }
    catalog_.Close();
    DbStatus status = db_.CloseFile(&handle_, CloseMode::kNormal);
    if (status != DbStatus::kOk) {
      return Stop(FailureMessage(status));
    }
    summary_.WriteSummaryBlock(definition_, counters_.values());
    if (!summary_.Close()) {
      return Stop(summary_.error());
    }
    // The last look before anything is replaced; from here on the run
    // finishes what it started.
    if (Interrupted()) {
      return false;
    }
    if (!databaseFile_.Commit()) {
      return Stop(databaseFile_.error());
    }
    if (!summary_.Commit()) {
      return Stop(summary_.error());
    }
    return true;
  }

  bool HandOver() {
    ReconcileContext reconcile{definition_, search_, summary_, counters_};
    std::string failure;
    if (!PlaceEntry(reconcile, *writer_, &entry_, &failure)) {
      return Stop(failure);
    }
    return true;
  }

  // A stop asked for by a signal ends the run like a failure: nothing is
  // replaced.
  bool Interrupted() {
    if (!context_.stop.raised()) {
      return false;
    }
    Stop("");
    return true;
  }

  bool StopOnFault(const InputFault& fault) {
    return Stop(DescribeFault(fault), ExitCode::kInputFault);
  }

  // The failure exit: the output database closed in mode 1, both temporary
  // files removed, and the message, with what became of the earlier files,
  // at the cursor in the colour in force. After a stop signal the run ends
  // as the signal asks, whatever fault its arrival caused (an interrupted
  // call).
  bool Stop(const std::string& message, ExitCode code = ExitCode::kOutputFailure) {
    std::string text = message;
    if (int signal = context_.stop.signal(); signal != 0) {
      Error stop = StoppedError(signal);
      text = stop.text;
      code = ExitCodeFor(stop);
    }
    if (handle_ != 0) {
      (void)db_.CloseFile(&handle_, CloseMode::kAfterFailure);
    }
    summary_.Discard();
    databaseFile_.Discard();
    text += ReplacedNote();
    counters_.Show();
    context_.console.WriteLine(text);
    result_.code = code;
    result_.message = text;
    return false;
  }

  // What a stop has left of the earlier outputs, as the message ends.
  std::string ReplacedNote() const {
    if (!databaseFile_.committed()) {
      return "; nothing was replaced";
    }
    if (!summary_.committed()) {
      return "; " + definition_.databaseName + " was replaced, " + kSummaryFileName + " was not";
    }
    return std::string("; ") + definition_.databaseName + " and " + kSummaryFileName +
           " were replaced";
  }

  RunContext& context_;
  StatusPanel panel_;
  Counters counters_;
  DbService db_;
  DurableFile databaseFile_;
  DirectorySearch search_;
  SummaryReport summary_;
  CatalogFile catalog_;
  Definition definition_;
  CatalogLayout layout_;
  CatalogEntry entry_;
  DbHandle handle_ = 0;
  std::unique_ptr<RecordWriter> writer_;
  // Search-list entries whose folder does not exist, and their warnings.
  std::vector<std::string> missing_;
  std::vector<std::string> warnings_;
  RunResult result_;
};

}  // namespace

RunResult RunConversion(RunContext& context) {
  ConversionRun run(context);
  return run.Run();
}

}  // namespace talvern

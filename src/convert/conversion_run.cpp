#include "convert/conversion_run.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "catalog/catalog_reader.h"
#include "commit/durable_file.h"
#include "commit/output_file.h"
#include "commit/run_outputs.h"
#include "commit/temporary_files.h"
#include "dates/clock.h"
#include "dbase/database_path.h"
#include "dbase/dbf_writer.h"
#include "dbase/record_layout.h"
#include "definition/definition_reader.h"
#include "display/console.h"
#include "display/panel_counters.h"
#include "display/status_panel.h"
#include "files/file_system.h"
#include "files/input_fault.h"
#include "files/modification_time.h"
#include "files/same_file.h"
#include "model/catalog_entry.h"
#include "model/definition.h"
#include "model/version.h"
#include "reconcile/discover_new_files.h"
#include "reconcile/outcome.h"
#include "reconcile/reconcile_entry.h"
#include "search/folder_search.h"
#include "summary/summary_report.h"

namespace talvern {

namespace {

// The order of the output: the catalog is read from its last line to its
// first, so that the continuation lines above a main line come before it,
// and each entry's record and summary lines are written as soon as it is
// reconciled; the files the catalog lacks follow, folder by folder in the
// search list's order, each folder's by name. A later run reading a
// catalog written back from the database thus meets the records in the
// same order.
class ConversionRun {
 public:
  explicit ConversionRun(RunContext& context)
      : context_(context),
        panel_(context.console),
        counters_(panel_),
        database_([&clock = context.clock] { return clock.Today(); }, context.outputs.NewFile()),
        search_(context.files, context.stop),
        summary_(context.outputs.NewFile()) {}

  RunResult Run() {
    Status status = GuardedSteps();
    if (status.ok()) {
      // Both files are in place: memory that runs out now leaves the last
      // drawing incomplete, not the run failed. The reserve gives it room.
      reserve_.reset();
      try {
        counters_.Show();
        context_.console.SetColour(7);
      } catch (const std::bad_alloc&) {
      }
      return RunResult{status, std::move(warnings_), std::move(removed_), std::move(notices_)};
    }
    return RunResult{Stop(status.error()), {}, std::move(removed_), {}};
  }

 private:
  // The steps, memory that runs out in any of them (or in a listing
  // thread) taken as a fault like any other. What was being made is let go
  // on the way out, and the reserve too, so the stop has room to do its
  // part and say so.
  Status GuardedSteps() {
    try {
      return Steps();
    } catch (const std::bad_alloc&) {
      reserve_.reset();
      return OutOfMemoryError();
    }
  }

  Status Steps() {
    if (!panel_.ShowTitle(kVersionText, context_.stop)) {
      return Stopped();
    }
    context_.console.SetColour(15);
    Status status = StartUp();
    if (status.ok()) {
      status = Pass();
    }
    if (!status.ok()) {
      // The pass checks the catalog's lines as it reads them: a bad one not
      // met yet is named first all the same.
      return catalog_.FirstFault(status.error());
    }
    return Finish();
  }

  Status StartUp() {
    DefinitionReader reader(context_.files);
    if (Status status = reader.ReadHeader(&definition_); !status.ok()) {
      return status;
    }
    RemoveLeftovers();
    if (Status status = catalog_.Open(context_.files, definition_, context_.stop); !status.ok()) {
      return status;
    }
    Result<std::filesystem::path> catalogPath = context_.files.Resolve(definition_.catalogName);
    if (!catalogPath.ok()) {
      return UnresolvedFaultError(definition_.catalogName, catalogPath.error());
    }
    Result<std::filesystem::path> summaryPath = context_.files.Resolve(kSummaryFileName);
    if (!summaryPath.ok()) {
      return UnresolvedOutputError(kSummaryFileName, summaryPath.error());
    }
    if (WouldReplace(*catalogPath, *summaryPath)) {
      return InputFaultError(kIllegalFunctionCallMessage, kDefinitionFileName, 1,
                             "the catalog is the summary file, which the run replaces");
    }
    if (Status status = summary_.Open(*summaryPath); !status.ok()) {
      return status;
    }
    if (Status status = reader.ReadTables(&definition_); !status.ok()) {
      return status;
    }
    if (Status status = ListSearchFolders(); !status.ok()) {
      return status;
    }
    // Creating the database replaces its file: never let that be one of
    // the run's own inputs.
    Result<std::string> database = DatabasePath(context_.files, definition_.databaseName);
    if (!database.ok()) {
      return UnresolvedOutputError(definition_.databaseName, database.error());
    }
    Result<std::filesystem::path> definitionPath = context_.files.Resolve(kDefinitionFileName);
    if (!definitionPath.ok()) {
      return UnresolvedFaultError(kDefinitionFileName, definitionPath.error());
    }
    const std::filesystem::path outputPath = *database;
    if (!outputPath.empty() &&
        (WouldReplace(outputPath, *catalogPath) || WouldReplace(outputPath, *summaryPath) ||
         WouldReplace(outputPath, *definitionPath))) {
      return InputFaultError(kIllegalFunctionCallMessage, kDefinitionFileName, 6,
                             "the output database would replace an input of the run");
    }
    const std::filesystem::path backup = BackupName(outputPath.string());
    if (!outputPath.empty() &&
        (WouldReplace(backup, *catalogPath) || WouldReplace(backup, *definitionPath))) {
      return InputFaultError(kIllegalFunctionCallMessage, kDefinitionFileName, 6,
                             "the output database's backup " + context_.files.Shown(backup) +
                                 " would replace an input of the run");
    }
    // The database is written under a temporary name beside its place and
    // replaces the earlier file only at the normal end.
    std::vector<FieldSpec> fields(definition_.fields.begin(),
                                  definition_.fields.begin() + kFieldCount);
    layout_ = std::make_unique<RecordLayout>(definition_.extendedLineCount);
    Status created = database_.Create(outputPath, definition_.databaseName, fields);
    if (!created.ok()) {
      return created;
    }
    return KeepEarlierDatabase(outputPath, backup, *summaryPath, *catalogPath);
  }

  // Has the commit keep the earlier database as NAME.bak. One modified
  // after the summary and the catalog, so after the run that wrote it and
  // not by the cycle of a write-back and a move of its catalog, holds edits
  // of the user's: the notice after the run says where they are, and a
  // run that cannot keep them stops before anything is replaced.
  Status KeepEarlierDatabase(const std::filesystem::path& database,
                             const std::filesystem::path& backup,
                             const std::filesystem::path& summary,
                             const std::filesystem::path& catalog) {
    backupName_ = context_.files.Shown(backup);
    databaseChanged_ = ModifiedAfter(database, {summary, catalog});
    Status kept = database_.output().KeepEarlierAs(backup, backupName_);
    if (kept.ok()) {
      return Status();
    }
    const std::string& name = definition_.databaseName;
    const std::string why = "cannot be kept as " + backupName_ + " (" + kept.error().text + ")";
    if (databaseChanged_) {
      return OutputError(name + " was changed after the run that wrote it, and " + why +
                         ": write the catalog back or move the file away first");
    }
    std::error_code error;
    if (std::filesystem::symlink_status(database, error).type() !=
        std::filesystem::file_type::not_found) {
      warnings_.push_back(name + " " + std::string(context_.outputs.was()) +
                          " replaced without a copy of the earlier file, which " + why);
    }
    return Status();
  }

  // Removes what runs that did not end left where this one writes, before
  // it makes temporary files of its own: in the working folder, which
  // holds the summary, and in the database's. A database folder that
  // cannot be resolved stops the run later, where the database is made.
  void RemoveLeftovers() {
    std::vector<std::filesystem::path> folders{context_.files.base()};
    if (Result<std::string> database = DatabasePath(context_.files, definition_.databaseName);
        database.ok() && !database->empty()) {
      folders.push_back(std::filesystem::path(*database).parent_path());
    }
    removed_ = context_.outputs.RemoveLeftovers(folders, context_.stop);
  }

  // Lists every search folder before anything is written, so each written
  // name can be marked known in the listings. One that exists but cannot be
  // listed is a fault: every entry whose file is there would seem missing
  // and be dropped. One that does not exist is noted for the warning after
  // the run.
  Status ListSearchFolders() {
    search_.ListAll(definition_.searchList);
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < definition_.searchList.size(); ++i) {
      const std::string& prefix = definition_.searchList[i];
      const int line = definition_.searchListLines[i];
      Result<bool> listed = search_.List(prefix);
      if (!listed.ok()) {
        return InputFaultError(
            kPathFileAccessMessage, kDefinitionFileName, line,
            "search folder " + prefix + " cannot be listed: " + listed.error().text);
      }
      if (!*listed && std::find(missing.begin(), missing.end(), prefix) == missing.end()) {
        missing.push_back(prefix);
        warnings_.push_back("search folder " + prefix + " (" + kDefinitionFileName + " line " +
                            std::to_string(line) +
                            ") does not exist; its entries were counted as removed");
      }
    }
    return Status();
  }

  Status Pass() {
    Outcome outcome;
    while (true) {
      Result<bool> read = catalog_.Next(&outcome.entry);
      if (!read.ok()) {
        return read.error();
      }
      if (!*read) {
        return Status();
      }
      // The look-up of the entry after next is started now, so its memory
      // is near when it comes.
      if (!definition_.searchList.empty()) {
        search_.Prefetch(catalog_.UpcomingName(2));
      }
      ReconcileEntry(definition_, search_, &outcome);
      if (Status status = WriteOutcome(outcome); !status.ok()) {
        return status;
      }
      if (!summary_.status().ok()) {
        return summary_.status();
      }
    }
  }

  // The closing block is written only once the database's last write has
  // succeeded, so it states what the file holds; then the database and the
  // summary take the places of the earlier files, in this order.
  Status Finish() {
    if (context_.stop.raised()) {
      return Stopped();
    }
    Status status =
        DiscoverNewFiles(definition_, search_, context_.stop,
                         [this](const Outcome& outcome) { return WriteOutcome(outcome); });
    if (!status.ok()) {
      return status;
    }
    if (context_.stop.raised()) {
      return Stopped();
    }
    if (status = database_.Close(); !status.ok()) {
      return status;
    }
    summary_.WriteSummaryBlock(definition_, counters_.values());
    if (status = summary_.Close(); !status.ok()) {
      return status;
    }
    // The last look before anything is replaced; from here on the run
    // finishes what it started.
    if (context_.stop.raised()) {
      return Stopped();
    }
    // A folder that cannot be flushed after the renames is a warning: the
    // files are in place.
    status = context_.outputs.Commit({&database_.output(), &summary_.output()}, &warnings_);
    if (status.ok() && database_.output().keptEarlier()) {
      NoteKeptDatabase(context_.outputs.is());
    }
    return status;
  }

  // The notice for an earlier database changed after the run that wrote it.
  void NoteKeptDatabase(std::string_view verb) {
    if (databaseChanged_) {
      notices_.push_back(definition_.databaseName +
                         " was changed after the run that wrote it; the earlier file " +
                         std::string(verb) + " kept as " + backupName_);
    }
  }

  // Turns an outcome into what the run writes: its summary line, its
  // count, and unless the entry is dropped its record, which raises the
  // total.
  Status WriteOutcome(const Outcome& outcome) {
    const CatalogEntry& entry = outcome.entry;
    switch (outcome.kind) {
      case OutcomeKind::kVerified:
        counters_.Raise(RunCounter::kVerified);
        if (outcome.catalogDateText) {
          summary_.WriteDateAdjust(entry.name, *outcome.catalogDateText, entry.dateText);
        }
        if (outcome.catalogSize) {
          summary_.WriteSizeAdjust(entry.name, *outcome.catalogSize, entry.size);
        }
        break;
      case OutcomeKind::kMissing:
        summary_.WriteRemoval(entry.name);
        counters_.Raise(RunCounter::kRemoved);
        return Status();
      case OutcomeKind::kOffline:
        counters_.Raise(RunCounter::kOffline);
        break;
      case OutcomeKind::kUnverified:
        break;
      case OutcomeKind::kAdded:
        summary_.WriteAdded(entry.name);
        counters_.Raise(RunCounter::kAdded);
        break;
    }
    Result<std::string_view> record = layout_->Lay(entry);
    if (!record.ok()) {
      return record.error();
    }
    if (Status status = database_.Append(*record); !status.ok()) {
      return status;
    }
    counters_.Raise(RunCounter::kTotalPlaced);
    return Status();
  }

  Error Stopped() const { return StoppedError(context_.stop.signal()); }

  // An output whose place cannot be found: a folder on its way cannot be
  // listed, so it is not known which file it would replace.
  static Error UnresolvedOutputError(const std::string& name, const Error& error) {
    return OutputError("Cannot write " + name + ": " + error.text);
  }

  // The failure exit: the output database closed so its file stays whole,
  // both temporary files removed, and the message, with what became of the
  // earlier files, on the row below the panel in the colour in force. After a stop
  // signal the run ends as the signal asks, whatever fault its arrival
  // caused (an interrupted call).
  Error Stop(Error error) {
    if (context_.stop.raised()) {
      error = Stopped();
    }
    database_.Discard();
    summary_.Discard();
    error.text += ReplacedNote();
    counters_.Show();
    context_.console.WriteMessageLine(error.text);
    return error;
  }

  // What a stop has left of the earlier outputs, as the message ends, and
  // where the earlier database is when it is no longer at its name. A run
  // that has replaced both does not stop.
  std::string ReplacedNote() const {
    const OutputFile& database = database_.output();
    if (!database.committed()) {
      if (database.earlierOnlyInBackup()) {
        return "; nothing was replaced, but the earlier " + definition_.databaseName +
               " could not be put back: it is " + backupName_;
      }
      return "; nothing was replaced";
    }
    const std::string kept =
        database.keptEarlier() ? " (the earlier file is kept as " + backupName_ + ")" : "";
    return "; " + definition_.databaseName + " was replaced" + kept + ", " + kSummaryFileName +
           " was not";
  }

  RunContext& context_;
  StatusPanel panel_;
  PanelCounters counters_;
  DbfWriter database_;
  FolderSearch search_;
  SummaryReport summary_;
  CatalogReader catalog_;
  Definition definition_;
  std::unique_ptr<RecordLayout> layout_;
  std::vector<std::string> warnings_;
  std::vector<std::string> removed_;
  std::vector<std::string> notices_;
  // NAME.bak as messages name it, and whether the earlier database was
  // changed after the run that wrote it.
  std::string backupName_;
  bool databaseChanged_ = false;
  // Given back when memory runs out, for the stop to work in.
  static constexpr std::size_t kReserveBytes = 64 * 1024;
  std::unique_ptr<char[]> reserve_ = std::make_unique_for_overwrite<char[]>(kReserveBytes);
};

}  // namespace

RunResult RunConversion(RunContext& context) {
  ConversionRun run(context);
  return run.Run();
}

}  // namespace talvern

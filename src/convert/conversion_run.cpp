#include "convert/conversion_run.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/exit_code.h"
#include "base/phase_times.h"
#include "catalog/catalog_reader.h"
#include "commit/durable_file.h"
#include "commit/output_target.h"
#include "commit/run_outputs.h"
#include "convert/doubts.h"
#include "convert/json_report.h"
#include "dates/clock.h"
#include "dbase/database_path.h"
#include "dbase/dbf_writer.h"
#include "dbase/record_layout.h"
#include "definition/definition_reader.h"
#include "definition/exclusion_list.h"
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
#include "reconcile/run_files.h"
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
        summary_(context.outputs.NewFile(OutputText::kKept)),
        json_(context.jsonFd) {}

  RunResult Run() {
    Status status = GuardedSteps();
    times_.Print();
    if (status.ok()) {
      // Both files are in place: memory that runs out now leaves the last
      // drawing incomplete, not the run failed. The reserve gives it room.
      reserve_.reset();
      try {
        counters_.Show();
        context_.console.SetColour(7);
        // The last line: what the commit said, then the counts.
        for (std::size_t i = jsonWarnings_; i < warnings_.size(); ++i) {
          json_.Warning(warnings_[i]);
        }
        json_.Finish(counters_.values(), static_cast<int>(ExitCodeFor(status)));
      } catch (const std::bad_alloc&) {
      }
      return RunResult{status, std::move(warnings_), std::move(removed_), std::move(notices_)};
    }
    return RunResult{Stop(status.error()), {}, std::move(removed_), std::move(notices_)};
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
      times_.Mark("open");
      status = Pass();
      times_.Mark("pass");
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
    if (Status status = StopForAnEdit(); !status.ok()) {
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
    if (Status status = exclusions_.Read(context_.files, context_.excludes, definition_.searchList);
        !status.ok()) {
      return status;
    }
    // Whichever search folder holds them, the run's own files are never
    // added.
    search_.WatchFor(RunFileIdentities(context_.files, definition_));
    if (Status status = ListSearchFolders(); !status.ok()) {
      return status;
    }
    // The folder search starts each look-up a few entries before it is made.
    if (!definition_.searchList.empty()) {
      search_.UseList(definition_.searchList);
      catalog_.HandUpcomingNames(&search_);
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
    // Named as on the disk, where the definition may give it in another
    // case or without ".DBF".
    databaseName_ =
        outputPath.empty() ? definition_.databaseName : context_.files.Shown(outputPath);
    if (!outputPath.empty() &&
        (WouldReplace(outputPath, *catalogPath) || WouldReplace(outputPath, *summaryPath) ||
         WouldReplace(outputPath, *definitionPath))) {
      return InputFaultError(kIllegalFunctionCallMessage, kDefinitionFileName, 6,
                             "the output database would replace an input of the run");
    }
    // The earlier catalog a write-back keeps is the user's to take back.
    const std::filesystem::path catalogBackup = BackupBeside(*catalogPath);
    if (!outputPath.empty() && WouldReplace(outputPath, catalogBackup)) {
      return InputFaultError(kIllegalFunctionCallMessage, kDefinitionFileName, 6,
                             "the output database would replace " +
                                 context_.files.Shown(catalogBackup) + ", the catalog's backup");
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
    Status created = database_.Create(outputPath, databaseName_, fields);
    if (!created.ok()) {
      return created;
    }
    if (Status status = KeepEarlierDatabase(outputPath, backup); !status.ok()) {
      return status;
    }
    // Every doubt a run has before it replaces anything is known here.
    if (context_.strict) {
      return doubts_.AsFault(&notices_);
    }
    return Status();
  }

  // An earlier database modified after the summary and the catalog, so
  // after the run that wrote it and not by the cycle of a write-back and a
  // move of its catalog, holds edits of the user's that no catalog holds.
  // The run stops for it here, before it writes or removes anything: unless
  // forced, and forced too where the edit cannot be kept as NAME.bak. What
  // cannot be resolved is not known to be edited; the step that needs it
  // stops the run.
  Status StopForAnEdit() {
    Result<std::string> database = DatabasePath(context_.files, definition_.databaseName);
    Result<std::filesystem::path> summary = context_.files.Resolve(kSummaryFileName);
    Result<std::filesystem::path> catalog = context_.files.Resolve(definition_.catalogName);
    if (!database.ok() || database->empty() || !summary.ok() || !catalog.ok()) {
      return Status();
    }
    // Only a file holds records; anything else at the name is refused
    // where the database is made.
    std::error_code error;
    databaseChanged_ = std::filesystem::is_regular_file(*database, error) &&
                       ModifiedAfter(*database, {*summary, *catalog});
    if (!databaseChanged_) {
      return Status();
    }
    const std::filesystem::path backup = BackupName(*database);
    if (Status usable = CheckBackupName(backup); !usable.ok()) {
      return EditCannotBeKept(*database, backup, usable.error());
    }
    if (context_.force) {
      return Status();
    }
    return OutputError(context_.files.Shown(*database) +
                       " was changed after the run that wrote it: write the catalog back first "
                       "(talvern --write-catalog " +
                       definition_.catalogName +
                       "), or run talvern --force to replace it (it is kept as " +
                       context_.files.Shown(backup) + ")");
  }

  // The stop for an edited database that cannot be kept as `backup`, for
  // the system's reason `why`: forced or not, nothing is replaced.
  Error EditCannotBeKept(const std::filesystem::path& database, const std::filesystem::path& backup,
                         const Error& why) const {
    return OutputError(context_.files.Shown(database) +
                       " was changed after the run that wrote it, and cannot be kept as " +
                       context_.files.Shown(backup) + " (" + why.text +
                       "): write the catalog back or move the file away first");
  }

  // Has the commit keep the earlier database as NAME.bak. Where it cannot
  // be, the database is replaced without a copy, a doubt of the run's; an
  // edited one stops the run all the same, should the name have become
  // unusable since the start.
  Status KeepEarlierDatabase(const std::filesystem::path& database,
                             const std::filesystem::path& backup) {
    backupName_ = context_.files.Shown(backup);
    Status kept = database_.output().KeepEarlierAs(backup, backupName_);
    if (kept.ok()) {
      return Status();
    }
    if (databaseChanged_) {
      return EditCannotBeKept(database, backup, kept.error());
    }
    std::error_code error;
    if (std::filesystem::symlink_status(database, error).type() !=
        std::filesystem::file_type::not_found) {
      const std::string copy =
          " replaced without a copy of the earlier file, which cannot be kept as " + backupName_ +
          " (" + kept.error().text + ")";
      doubts_.Add(ErrorKind::kOutput, databaseName_ + " was" + copy,
                  databaseName_ + " would be" + copy);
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
  // and be dropped. One that does not exist, or holds no file the search
  // can find (a mount point with nothing mounted), is a doubt: its entries
  // are counted as removed.
  Status ListSearchFolders() {
    times_.Mark("start");
    search_.ListAll(definition_.searchList, &times_);
    std::vector<std::string> doubted;
    for (std::size_t i = 0; i < definition_.searchList.size(); ++i) {
      const std::string& prefix = definition_.searchList[i];
      const std::string folder = "search folder " + prefix + " (" + kDefinitionFileName + " line " +
                                 std::to_string(definition_.searchListLines[i]) + ")";
      Result<bool> listed = search_.List(prefix);
      if (!listed.ok()) {
        return InputFaultError(
            kPathFileAccessMessage, kDefinitionFileName, definition_.searchListLines[i],
            "search folder " + prefix + " cannot be listed: " + listed.error().text);
      }
      if ((*listed && search_.HoldsFiles(prefix)) ||
          std::find(doubted.begin(), doubted.end(), prefix) != doubted.end()) {
        continue;
      }
      doubted.push_back(prefix);
      if (*listed) {
        const std::string empty = folder + " is empty; is its disk mounted?";
        doubts_.Add(ErrorKind::kInput, empty, empty);
      } else {
        const std::string missing = folder + " does not exist; its entries ";
        doubts_.Add(ErrorKind::kInput, missing + "were counted as removed",
                    missing + "would be counted as removed");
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
      ReconcileEntry(definition_, search_, &outcome);
      if (Status status = WriteOutcome(outcome); !status.ok()) {
        return status;
      }
      if (!summary_.status().ok()) {
        return summary_.status();
      }
      if (!json_.status().ok()) {
        return json_.status();
      }
    }
  }

  // The closing block is written only once the database's last write has
  // succeeded, so it states what the file holds; then the summary and the
  // database take the places of the earlier files, in this order. The
  // database, closed before the summary, is older than it, so a database
  // is taken for one changed after its run only when it is newer than the
  // summary: the summary first, a run stopped between the two (killed, or
  // a failed rename) leaves the earlier database older than the new
  // summary, never the new database newer than the earlier summary.
  Status Finish() {
    if (context_.stop.raised()) {
      return Stopped();
    }
    Status status = DiscoverNewFiles(
        definition_, search_, context_.stop,
        [this](const Outcome& outcome) { return WriteOutcome(outcome); }, &exclusions_);
    if (!status.ok()) {
      return status;
    }
    times_.Mark("added");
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
    times_.Mark("close");
    // The last look before anything is replaced; from here on the run
    // finishes what it started.
    if (context_.stop.raised()) {
      return Stopped();
    }
    warnings_ = doubts_.Warnings(context_.outputs);
    // Every line for scripts but the last is out before anything is
    // replaced: one that cannot be written replaces nothing.
    for (const std::string& warning : warnings_) {
      json_.Warning(warning);
    }
    jsonWarnings_ = warnings_.size();
    if (status = json_.Flush(); !status.ok()) {
      return status;
    }
    // A folder that cannot be flushed after the renames is a warning: the
    // files are in place.
    status = context_.outputs.Commit({&database_.output(), &summary_.output()}, &warnings_,
                                     CommitOrder::kLastFirst);
    times_.Mark("commit");
    if (status.ok() && database_.output().keptEarlier()) {
      NoteKeptDatabase(context_.outputs.Worded("is", "would be"));
    }
    return status;
  }

  // The notice for an earlier database changed after the run that wrote it.
  void NoteKeptDatabase(const std::string& verb) {
    if (databaseChanged_) {
      notices_.push_back(databaseName_ +
                         " was changed after the run that wrote it; the earlier file " + verb +
                         " kept as " + backupName_ + ", which the next run replaces");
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
          json_.DateAdjusted(entry.name, definition_.searchList[outcome.folder],
                             *outcome.catalogDateText, entry.dateText);
        }
        if (outcome.catalogSize) {
          summary_.WriteSizeAdjust(entry.name, *outcome.catalogSize, entry.size);
          json_.SizeAdjusted(entry.name, definition_.searchList[outcome.folder],
                             *outcome.catalogSize, entry.size);
        }
        break;
      case OutcomeKind::kMissing:
        summary_.WriteRemoval(entry.name);
        json_.Removed(entry.name);
        counters_.Raise(RunCounter::kRemoved);
        return Status();
      case OutcomeKind::kOffline:
        counters_.Raise(RunCounter::kOffline);
        break;
      case OutcomeKind::kUnverified:
        break;
      case OutcomeKind::kAdded:
        summary_.WriteAdded(entry.name);
        json_.Added(entry.name, definition_.searchList[outcome.folder]);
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
    try {
      json_.Fail(error.text, static_cast<int>(ExitCodeFor(error)));
    } catch (const std::bad_alloc&) {
      // The stop is said on standard error all the same.
    }
    return error;
  }

  // What a stop has left of the earlier outputs, as the message ends, and
  // what became of NAME.bak when it changed. The summary is replaced first,
  // and a run that has replaced both does not stop.
  std::string ReplacedNote() const {
    const std::string backup = database_.output().BackupNote();
    if (!summary_.output().committed()) {
      return "; nothing was replaced" + (backup.empty() ? "" : ", but " + backup);
    }
    return std::string("; ") + kSummaryFileName + " was replaced, " + databaseName_ + " was not" +
           (backup.empty() ? "" : "; " + backup);
  }

  RunContext& context_;
  PhaseTimes times_;
  StatusPanel panel_;
  PanelCounters counters_;
  DbfWriter database_;
  FolderSearch search_;
  SummaryReport summary_;
  JsonReport json_;
  CatalogReader catalog_;
  Definition definition_;
  ExclusionList exclusions_;
  // The warnings given as JSON lines before the commit.
  std::size_t jsonWarnings_ = 0;
  std::unique_ptr<RecordLayout> layout_;
  Doubts doubts_;
  std::vector<std::string> warnings_;
  std::vector<std::string> removed_;
  std::vector<std::string> notices_;
  // The database and NAME.bak as messages name them, by their names on
  // the disk, and whether the earlier database was changed after the run
  // that wrote it.
  std::string databaseName_;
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

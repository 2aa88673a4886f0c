/*
 * Starts a new collection: checks that none is there, lists the search folders, and writes a
 * catalog and a definition file. InitCollection makes one NewCollection, whose Run goes through
 * Check, Discover and Write and stops at the first that fails. Check fills definition_, paths_ and
 * exclusions_; Discover has Take add each file's lines to catalogText_; Write puts both texts into
 * DurableFiles and commits them together. Later stages rest on members filled by earlier ones, so
 * their order is fixed.
 */
#include "init/init_collection.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <span>
#include <system_error>
#include <tuple>

#include "base/text.h"
#include "catalog/catalog_writer.h"
#include "commit/durable_file.h"
#include "commit/temporary_files.h"
#include "definition/definition_reader.h"
#include "definition/definition_writer.h"
#include "definition/exclusion_list.h"
#include "files/file_system.h"
#include "init/search_folders.h"
#include "model/definition.h"
#include "reconcile/discover_new_files.h"
#include "reconcile/run_files.h"
#include "search/folder_search.h"

namespace talvern {

namespace fs = std::filesystem;

namespace {

constexpr char kNothingWritten[] = "; nothing was written";

// The most a size's eight catalog columns hold.
constexpr double kMostCatalogSize = 99'999'999;
// The years a catalog's two digits stand for.
constexpr int kFirstCatalogYear = 1980;
constexpr int kLastCatalogYear = 2079;

// The standard eleven fields, the shipped example's values, and the
// search list.
Definition NewDefinition(std::vector<std::string> searchList) {
  // The names, the types and kFieldWidths are read at one index below, so all three must keep the
  // same row order: row 1 is SIZE, of type N.
  static constexpr const char* kNames[kFieldCount] = {"NAME", "SIZE", "DATE",   "DESCRIPT",
                                                      "CODE", "EXT1", "EXT2",   "EXT3",
                                                      "EXT4", "EXT5", "OFFLINE"};
  static constexpr const char* kTypes[kFieldCount] = {"C", "N", "D", "C", "C", "C",
                                                      "C", "C", "C", "C", "L"};
  Definition definition;
  definition.catalogName = kInitCatalogName;
  definition.defaultCode = "NEW";
  definition.descriptionWidth = static_cast<int>(kStandardDescriptionWidth);
  definition.defaultDescription = "No description yet>";
  definition.extendedLineCount = kExtendedFields;
  definition.databaseName = "TALVERN.DBF";
  definition.fieldCount = static_cast<double>(kFieldCount);
  for (std::size_t row = 0; row < kFieldCount; ++row) {
    definition.fields.push_back(FieldSpec{kNames[row], kTypes[row], kFieldWidths[row]});
  }
  definition.searchList = std::move(searchList);
  return definition;
}

std::string YearMonthDay(CalendarDate date) {
  char text[16];
  // 5 March 2024 gives 20240305; the leading zeros keep the month and day at two digits.
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
  return text;
}

// Serves one run only: Run moves result_ out, and entries_ and catalogText_ are never reset. It
// keeps references to `files` and `request`, which must outlive it.
class NewCollection {
 public:
  NewCollection(const FileSystem& files, const InitRequest& request)
      : files_(files), request_(request), search_(files, request.stop) {}

  Result<InitResult> Run() {
    Status status = Check();
    if (status.ok()) {
      status = Discover();
    }
    if (status.ok()) {
      status = Write();
    }
    if (!status.ok()) {
      // A raised stop takes the place of whatever error the stage gave.
      Error error = request_.stop.raised() ? StoppedError(request_.stop.signal()) : status.error();
      if (!catalog_.committed()) {
        error.text += kNothingWritten;
      } else if (!definitionFile_.committed()) {
        // Check refuses to start while the catalog is there, so the user is told to remove it
        // before trying again.
        error.text += std::string("; ") + kInitCatalogName + " was written, " +
                      kDefinitionFileName + " was not: remove " + kInitCatalogName +
                      " and start again";
      }
      return error;
    }
    result_.line = "Wrote " + std::string(kDefinitionFileName) + " and " + kInitCatalogName + ": " +
                   std::to_string(entries_) + (entries_ == 1 ? " file" : " files") + " from " +
                   JoinedList(definition_.searchList);
    return std::move(result_);
  }

 private:
  // Nothing of a collection may be there already, and the folders and
  // patterns must be sound, before anything is listed.
  Status Check() {
    // The order here sets paths_, which Write reads by index: 0 is the definition file, 1 the
    // catalog.
    for (const char* name : {kDefinitionFileName, kInitCatalogName}) {
      Result<fs::path> path = files_.Resolve(name);
      if (!path.ok()) {
        return InputError("Cannot look for " + std::string(name) + ": " + path.error().text);
      }
      std::error_code error;
      // symlink_status does not follow links, so a link leading nowhere also counts as there. A
      // path whose status cannot be read is refused too, since its type is not not_found.
      if (fs::symlink_status(*path, error).type() != fs::file_type::not_found) {
        return InputError("Will not replace " + files_.Shown(*path) +
                          ", which is there already: --init starts a collection");
      }
      paths_.push_back(*path);
    }
    Result<std::vector<std::string>> folders = ChooseSearchFolders(files_.base(), request_.folders);
    if (!folders.ok()) {
      return folders.error();
    }
    // Set before the exclusions are read, since Read is given its searchList.
    definition_ = NewDefinition(std::move(*folders));
    return exclusions_.Read(files_, request_.excludes, definition_.searchList);
  }

  // The catalog's lines, in the order discovery adds the files.
  Status Discover() {
    const std::vector<fs::path> base{files_.base()};
    result_.removed = RemoveStaleTemporaries(base, request_.stop);
    search_.WatchFor(RunFileIdentities(files_, definition_));
    search_.ListAll(definition_.searchList);
    // The folders are gone through before discovery starts, so the first in search-list order that
    // fails or is missing ends the run and is named in the error.
    for (const std::string& prefix : definition_.searchList) {
      Result<bool> listed = search_.List(prefix);
      if (!listed.ok()) {
        return InputError("search folder " + prefix + " cannot be listed: " + listed.error().text);
      }
      if (!*listed) {
        return InputError("search folder " + prefix + " does not exist");
      }
    }
    CatalogWriter writer(definition_);
    Status status = DiscoverNewFiles(
        definition_, search_, request_.stop,
        [&](const Outcome& outcome) { return Take(writer, outcome); }, &exclusions_);
    if (!status.ok()) {
      return status;
    }
    // Without this check an empty catalog and its definition would be written.
    if (entries_ == 0) {
      return InputError("no file to list was found in " + JoinedList(definition_.searchList));
    }
    return Status();
  }

  // One file's catalog line, and a warning where the catalog cannot hold
  // what the disk gives.
  Status Take(const CatalogWriter& writer, const Outcome& outcome) {
    const CatalogEntry& entry = outcome.entry;
    const std::string shown =
        definition_.searchList[outcome.folder] + std::string(TrimSpacesRight(entry.name));
    RecordFields fields;
    fields[kNameRow] = entry.name;
    // A size of 99,999,999 still goes into the field; 100,000,000 brings the warning and leaves
    // the field unset.
    if (entry.size > kMostCatalogSize) {
      result_.warnings.push_back(shown + " is " +
                                 std::to_string(static_cast<long long>(entry.size)) +
                                 " bytes, more than a catalog's size columns hold: its size is "
                                 "left blank, and each run will adjust it");
    } else {
      fields[kSizeRow] = std::to_string(static_cast<long long>(entry.size));
    }
    fields[kDateRow] = YearMonthDay(entry.date);
    if (outcome.dayHeld || entry.date.year > kLastCatalogYear) {
      // dayHeld with the year 1980 is reported as a date before 1980, and with another year as one
      // after 2079. A year of 2080 without dayHeld also gets the warning, because its two digits,
      // 80, already stand for 1980.
      const bool early = outcome.dayHeld && entry.date.year == kFirstCatalogYear;
      result_.warnings.push_back(
          shown + " is dated " + (early ? std::string("before 1980") : "after 2079") +
          ", which a catalog cannot hold: " +
          (early ? "it is listed as 01-01-80"
                 : "its year is listed by its last two digits, and each run will adjust it"));
    }
    fields[kDescriptionRow] = entry.description;
    fields[kCodeRow] = entry.code;
    Result<CatalogLines> lines = writer.WriteEntry(fields);
    if (!lines.ok()) {
      return InputError(shown + ": " + lines.error().text);
    }
    // The lines gather in memory, and Write puts them into a file only once discovery has
    // succeeded.
    catalogText_ += lines->text;
    ++entries_;
    return Status();
  }

  // The catalog first, so that no definition is ever there without it.
  Status Write() {
    // Made before either file is opened, so a definition that cannot be put into text ends the run
    // with neither begun.
    Result<std::string> definitionText = DefinitionFileText(definition_);
    if (!definitionText.ok()) {
      return definitionText.error();
    }
    // Both files are opened before either is written, so a failed open ends the run before any
    // text goes out.
    for (auto [file, path, name] : {std::tuple{&catalog_, paths_[1], kInitCatalogName},
                                    std::tuple{&definitionFile_, paths_[0], kDefinitionFileName}}) {
      if (Status opened = file->Open(path, name); !opened.ok()) {
        return opened;
      }
    }
    if (Status written = catalog_.Write(catalogText_); !written.ok()) {
      return written;
    }
    if (Status written = definitionFile_.Write(*definitionText); !written.ok()) {
      return written;
    }
    // This is the last look at the stop before the commit; one raised during the writes returns
    // here with neither file committed.
    if (request_.stop.raised()) {
      return StoppedError(request_.stop.signal());
    }
    return CommitTogether({&catalog_, &definitionFile_}, &result_.warnings);
  }

  const FileSystem& files_;
  const InitRequest& request_;
  FolderSearch search_;
  Definition definition_;
  ExclusionList exclusions_;
  // Where TALVERN.DEF and the catalog go.
  std::vector<fs::path> paths_;
  std::string catalogText_;
  long long entries_ = 0;
  // Run reads committed() of both files to say in an error how far the commit came.
  DurableFile catalog_;
  DurableFile definitionFile_;
  InitResult result_;
};

}  // namespace

Result<InitResult> InitCollection(const FileSystem& files, const InitRequest& request) {
  // Only running out of memory is caught here and made an output error; any other exception goes
  // on to the caller.
  try {
    NewCollection collection(files, request);
    return collection.Run();
  } catch (const std::bad_alloc&) {
    return OutputError(std::string(kOutOfMemoryText) + kNothingWritten);
  }
}

}  // namespace talvern

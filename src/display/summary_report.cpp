/*
 * Writes the run's report as text lines ending in CR LF, through a C stream opened on the path
 * that output_ supplies. Open comes first; the Write methods build their lines and pass them to
 * WriteLine, which drops them once ok() is false. Callers can therefore write without checking and
 * learn the outcome from Close or Commit. Commit closes the stream before it commits output_,
 * while Discard, which the destructor also runs, closes it and abandons the output.
 */
#include "display/summary_report.h"

#include <unistd.h>

#include <cerrno>

#include "disk/file_access.h"
#include "display/number_form.h"
#include "model/definition.h"
#include "model/run_counters.h"

namespace talvern {

namespace {

std::string Count(std::int64_t value) {
  return FormatNumber(static_cast<double>(value), 5) + " ";
}

}  // namespace

SummaryReport::~SummaryReport() {
  Discard();
}

bool SummaryReport::Open(const std::filesystem::path& path) {
  if (!output_.Open(path, kSummaryFileName)) {
    NoteFailure(output_.failure());
    return false;
  }
  FileError error;
  int fd = OpenToWrite(output_.path(), /*create=*/true, &error);
  if (fd >= 0) {
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      // errno is read before close, which could overwrite it. The descriptor is closed by hand
      // because no stream has taken it over.
      error = DescribeFileError(errno, FileOperation::kCreate);
      ::close(fd);
    }
  }
  // Reached with a null stream whether OpenToWrite or fdopen failed; error describes whichever it
  // was.
  if (file_ == nullptr) {
    NoteFailure(error);
    output_.Discard();
    return false;
  }
  return true;
}

void SummaryReport::WriteDateAdjust(std::string_view name, std::string_view catalogDateText,
                                    std::string_view diskDateText) {
  std::string line = "+ Error ";
  line.append(name).append(" date was ").append(catalogDateText);
  line.append(" but adjusted to ").append(diskDateText);
  WriteLine(line);
}

void SummaryReport::WriteSizeAdjust(std::string_view name, double catalogSize, double diskSize) {
  std::string line = "+ Error ";
  line.append(name).append(" size was ").append(FormatNumber(catalogSize, 8));
  line.append(" but adjusted to ").append(FormatNumber(diskSize, 8));
  WriteLine(line);
}

void SummaryReport::WriteRemoval(std::string_view name) {
  std::string line = "- Error ";
  line.append(name).append(" not found, not Offline, removed.");
  WriteLine(line);
}

void SummaryReport::WriteAdded(std::string_view name) {
  std::string line = "+ Error ";
  line.append(name).append(", was located and added.");
  WriteLine(line);
}

void SummaryReport::WriteSummaryBlock(const Definition& definition, const RunCounters& counters) {
  WriteLine("The following summary indicates the potential changes made to ");
  WriteLine(definition.catalogName + " if a new one is created from your dBASE III");
  WriteLine("compatable program:");
  WriteLine(Count(counters.verified) + "pre-existing file(s) verified, and/or adjusted.");
  WriteLine(Count(counters.offline) + "pre-verified file(s) assumed to be offline.");
  WriteLine(Count(counters.added) + "file(s) added to the data base.");
  WriteLine(Count(counters.removed) + "file(s) removed from the data base.");
  WriteLine("-----");
  // The total is printed as counted, not added up from the four counts above.
  WriteLine(Count(counters.totalPlaced) + "Total files placed into " + definition.databaseName);
}

bool SummaryReport::Close() {
  if (file_ == nullptr) {
    return ok();
  }
  // Buffered text may reach the disk only in fclose, so a full disk can first show here. An
  // earlier failure keeps its own message.
  if (std::fclose(file_) != 0 && ok()) {
    NoteFailure(DescribeFileError(errno, FileOperation::kWrite));
  }
  // fclose ends the stream even when it fails, so the pointer must not be used again.
  file_ = nullptr;
  return ok();
}

bool SummaryReport::Commit() {
  // After any failed write output_ stays uncommitted.
  if (!Close()) {
    return false;
  }
  if (!output_.Commit()) {
    NoteFailure(output_.failure());
    return false;
  }
  return true;
}

void SummaryReport::Discard() {
  if (file_ != nullptr) {
    // The result is ignored because the output is being abandoned.
    std::fclose(file_);
    file_ = nullptr;
  }
  output_.Discard();
}

void SummaryReport::WriteLine(std::string_view text) {
  if (file_ == nullptr || !ok()) {
    return;
  }
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
      std::fwrite("\r\n", 1, 2, file_) != 2) {
    NoteFailure(DescribeFileError(errno, FileOperation::kWrite));
  }
}

void SummaryReport::NoteFailure(const FileError& error) {
  if (error.diskFull) {
    error_ = std::string("Disk full writing ") + kSummaryFileName;
  } else {
    error_ = std::string("Cannot write ") + kSummaryFileName + ": " + error.text;
  }
}

}  // namespace talvern

// The summary file TALVERN.SUM: one line per change, then the closing block.
#ifndef TALVERN_SUMMARY_SUMMARY_REPORT_H_
#define TALVERN_SUMMARY_SUMMARY_REPORT_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "commit/durable_file.h"
#include "commit/output_file.h"

namespace talvern {

inline constexpr char kSummaryFileName[] = "TALVERN.SUM";

struct Definition;
struct RunCounters;

class SummaryReport {
 public:
  // `file` is where the summary is written.
  explicit SummaryReport(std::unique_ptr<OutputFile> file = std::make_unique<DurableFile>())
      : output_(std::move(file)) {}
  ~SummaryReport();
  SummaryReport(const SummaryReport&) = delete;
  SummaryReport& operator=(const SummaryReport&) = delete;

  // Starts the file that is to replace `path`, which it does only once
  // output() is committed (on the disk, a DurableFile: written under a
  // temporary name beside it, a device, named pipe or socket at `path`
  // refused).
  Status Open(const std::filesystem::path& path);

  // "+ Error NAME date was CATALOG but adjusted to DISK".
  void WriteDateAdjust(std::string_view name, std::string_view catalogDateText,
                       std::string_view diskDateText);
  // "+ Error NAME size was ######## but adjusted to ########".
  void WriteSizeAdjust(std::string_view name, double catalogSize, double diskSize);
  // "- Error NAME not found, not Offline, removed."
  void WriteRemoval(std::string_view name);
  // "+ Error NAME, was located and added."
  void WriteAdded(std::string_view name);
  // The nine closing lines with the final counts.
  void WriteSummaryBlock(const Definition& definition, const RunCounters& counters);
  // Writes out what is held and ends the writing; the error of the first
  // write that failed, if any did.
  Status Close();
  // The file being written, which the caller commits after Close, along
  // with other files (RunOutputs::Commit).
  OutputFile& output() { return *output_; }
  const OutputFile& output() const { return *output_; }
  // Closes and removes the temporary file, leaving the earlier one as it
  // was; the destructor does this unless the output was committed.
  void Discard();

  // The first write that failed ("Disk full writing TALVERN.SUM"), or
  // success. A failed write is remembered and later lines are dropped, so
  // the run can stop at its next check.
  const Status& status() const { return status_; }

 private:
  // Whether lines are taken: the file is open and no write failed. Each
  // line is put together in `pending_` and ended by EndLine.
  bool Writing() const;
  // Room for `size` more bytes of the line being put together.
  char* Extend(std::size_t size);
  void EndLine();
  void WriteLine(std::string_view text);
  // Writes the lines held to the temporary file.
  void Flush();

  std::unique_ptr<OutputFile> output_;
  bool open_ = false;
  // Lines not yet written, up to about 64 KiB.
  std::string pending_;
  Status status_;
};

}  // namespace talvern

#endif  // TALVERN_SUMMARY_SUMMARY_REPORT_H_

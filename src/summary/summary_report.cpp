#include "summary/summary_report.h"

#include "base/number_form.h"
#include "model/definition.h"
#include "model/run_counters.h"

namespace talvern {

namespace {

// Lines are written out in pieces of about this size.
constexpr std::size_t kFlushSize = 64 * 1024;

std::string Count(std::int64_t value) {
  return FormatNumber(static_cast<double>(value), 5) + " ";
}

}  // namespace

SummaryReport::~SummaryReport() {
  Discard();
}

Status SummaryReport::Open(const std::filesystem::path& path) {
  status_ = output_->Open(path, kSummaryFileName);
  open_ = status_.ok();
  return status_;
}

void SummaryReport::WriteDateAdjust(std::string_view name, std::string_view catalogDateText,
                                    std::string_view diskDateText) {
  if (Writing()) {
    pending_.append("+ Error ").append(name).append(" date was ").append(catalogDateText);
    pending_.append(" but adjusted to ").append(diskDateText);
    EndLine();
  }
}

void SummaryReport::WriteSizeAdjust(std::string_view name, double catalogSize, double diskSize) {
  if (Writing()) {
    pending_.append("+ Error ").append(name).append(" size was ");
    AppendNumber(catalogSize, 8, &pending_);
    pending_.append(" but adjusted to ");
    AppendNumber(diskSize, 8, &pending_);
    EndLine();
  }
}

void SummaryReport::WriteRemoval(std::string_view name) {
  if (Writing()) {
    pending_.append("- Error ").append(name).append(" not found, not Offline, removed.");
    EndLine();
  }
}

void SummaryReport::WriteAdded(std::string_view name) {
  if (Writing()) {
    pending_.append("+ Error ").append(name).append(", was located and added.");
    EndLine();
  }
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
  WriteLine(Count(counters.totalPlaced) + "Total files placed into " + definition.databaseName);
}

Status SummaryReport::Close() {
  if (open_) {
    Flush();
    open_ = false;
  }
  return status_;
}

void SummaryReport::Discard() {
  open_ = false;
  pending_.clear();
  output_->Discard();
}

bool SummaryReport::Writing() const {
  return open_ && status_.ok();
}

void SummaryReport::EndLine() {
  pending_.append("\r\n");
  if (pending_.size() >= kFlushSize) {
    Flush();
  }
}

void SummaryReport::WriteLine(std::string_view text) {
  if (Writing()) {
    pending_.append(text);
    EndLine();
  }
}

void SummaryReport::Flush() {
  if (!pending_.empty() && status_.ok()) {
    status_ = output_->Write(pending_);
  }
  pending_.clear();
}

}  // namespace talvern

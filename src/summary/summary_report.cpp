/*
 * Builds the summary's text lines in memory and hands them to the output in large pieces. Each
 * line is added to pending_, and EndLine calls Flush once enough has gathered. The first failed
 * write stays in status_ and turns later lines into no-ops, so callers need to check only what
 * Open and Close return. Close has to come before destruction, which drops the lines still
 * pending.
 */
#include "summary/summary_report.h"

#include <cstring>

#include "base/number_form.h"
#include "model/definition.h"
#include "model/run_counters.h"

namespace talvern {

namespace {

// Copies `text` to `at` and gives where it ends: a literal at a length
// known at compile time, so the copy is laid out inline.
template <std::size_t size>
char* Put(char* at, const char (&text)[size]) {
  // The literal's closing zero byte is left out.
  std::memcpy(at, text, size - 1);
  return at + size - 1;
}

char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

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
    // The size must be exactly what the Put calls below write: more would leave zero bytes in the
    // line, less would let them write past its end. A name of 12 and two dates of 8 make 8 + 12 +
    // 10 + 8 + 17 + 8 = 63.
    char* at = Extend(8 + name.size() + 10 + catalogDateText.size() + 17 + diskDateText.size());
    at = Put(Put(Put(at, "+ Error "), name), " date was ");
    Put(Put(Put(at, catalogDateText), " but adjusted to "), diskDateText);
    EndLine();
  }
}

void SummaryReport::WriteSizeAdjust(std::string_view name, double catalogSize, double diskSize) {
  if (Writing()) {
    NumberText catalogDigits;
    NumberText diskDigits;
    // Both numbers are formatted first, since Extend needs their lengths.
    const std::string_view catalog = PutNumber(catalogSize, 8, catalogDigits);
    const std::string_view disk = PutNumber(diskSize, 8, diskDigits);
    char* at = Extend(8 + name.size() + 10 + catalog.size() + 17 + disk.size());
    at = Put(Put(Put(at, "+ Error "), name), " size was ");
    Put(Put(Put(at, catalog), " but adjusted to "), disk);
    EndLine();
  }
}

void SummaryReport::WriteRemoval(std::string_view name) {
  if (Writing()) {
    constexpr char kRemoved[] = " not found, not Offline, removed.";
    Put(Put(Put(Extend(8 + name.size() + sizeof kRemoved - 1), "- Error "), name), kRemoved);
    EndLine();
  }
}

void SummaryReport::WriteAdded(std::string_view name) {
  if (Writing()) {
    constexpr char kAdded[] = ", was located and added.";
    Put(Put(Put(Extend(8 + name.size() + sizeof kAdded - 1), "+ Error "), name), kAdded);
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
    // Writes out the last lines, which may be far below kFlushSize. A second Close skips this and
    // gives the same status again.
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

// Grows pending_ by `size` bytes and gives where they start. The pointer holds only until pending_
// grows again, so a line is filled in before EndLine appends to it.
char* SummaryReport::Extend(std::size_t size) {
  const std::size_t at = pending_.size();
  pending_.resize(at + size);
  return pending_.data() + at;
}

void SummaryReport::EndLine() {
  pending_.append("\r\n");
  // Looked at only after a line end, so no line is split between two writes.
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
  // Cleared after a failed write as well: those lines are lost, and status_ tells of it.
  pending_.clear();
}

}  // namespace talvern

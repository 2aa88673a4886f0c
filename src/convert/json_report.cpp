/*
 * Builds a run's outcome as JSON Lines in pending_ and writes it to fd_ in large pieces. The
 * change and warning methods each append one whole object and end it with EndLine, which flushes
 * once enough is held. Finish and Fail add the closing line and flush at once, so lines still held
 * go out before it. A failed write stays in status_, which Flush returns.
 */
#include "convert/json_report.h"

#include <cstring>

#include "base/json_text.h"
#include "base/text.h"
#include "files/file_access.h"
#include "model/run_counters.h"

namespace talvern {

namespace {

// Lines are written out in pieces of about this size.
constexpr std::size_t kFlushSize = 64 * 1024;

// The opening of a change line: {"change":"KIND","name":"NAME".
void AppendChange(const char* kind, std::string_view name, std::string* out) {
  // The object is left open: the caller adds its own fields and the closing brace. Spaces at the
  // end of the name are dropped, so "AB  " is written as "AB".
  out->append("{\"change\":\"").append(kind).append("\",\"name\":");
  AppendJsonCp437(TrimSpacesRight(name), out);
}

void AppendFolder(std::string_view folder, std::string* out) {
  out->append(",\"folder\":");
  AppendJsonCp437(folder, out);
}

}  // namespace

std::string JsonErrorLine(std::string_view text, int exitStatus) {
  std::string line = "{\"error\":";
  AppendJsonMessage(text, &line);
  return line.append(",\"exit\":").append(std::to_string(exitStatus)).append("}\n");
}

void JsonReport::Removed(std::string_view name) {
  if (Taking()) {
    AppendChange("removed", name, &pending_);
    pending_.append("}");
    EndLine();
  }
}

void JsonReport::DateAdjusted(std::string_view name, std::string_view folder,
                              std::string_view catalogDateText, std::string_view diskDateText) {
  if (Taking()) {
    AppendChange("date", name, &pending_);
    AppendFolder(folder, &pending_);
    pending_.append(",\"catalog\":");
    AppendJsonCp437(catalogDateText, &pending_);
    pending_.append(",\"disk\":");
    AppendJsonCp437(diskDateText, &pending_);
    pending_.append("}");
    EndLine();
  }
}

void JsonReport::SizeAdjusted(std::string_view name, std::string_view folder, double catalogSize,
                              double diskSize) {
  if (Taking()) {
    AppendChange("size", name, &pending_);
    AppendFolder(folder, &pending_);
    pending_.append(",\"catalog\":");
    AppendJsonNumber(catalogSize, &pending_);
    pending_.append(",\"disk\":");
    AppendJsonNumber(diskSize, &pending_);
    pending_.append("}");
    EndLine();
  }
}

void JsonReport::Added(std::string_view name, std::string_view folder) {
  if (Taking()) {
    AppendChange("added", name, &pending_);
    AppendFolder(folder, &pending_);
    pending_.append("}");
    EndLine();
  }
}

void JsonReport::Warning(std::string_view text) {
  if (Taking()) {
    pending_.append("{\"warning\":");
    AppendJsonMessage(text, &pending_);
    pending_.append("}");
    EndLine();
  }
}

void JsonReport::EndLine() {
  pending_.push_back('\n');
  // Tested only after a whole line, so a piece can exceed kFlushSize: with 65,530 bytes held, a
  // line of 100 bytes sends 65,630 at once.
  if (pending_.size() >= kFlushSize) {
    // A failure is kept in status_, which the run looks at.
    (void)Flush();
  }
}

Status JsonReport::Flush() {
  if (Taking() && !pending_.empty()) {
    std::size_t written = 0;
    if (const int error = WriteAll(fd_, pending_, -1, &written); error != 0) {
      status_ = OutputError(std::string("Cannot write standard output: ") + std::strerror(error));
    }
  }
  // Emptied after a failed write too, so that text partly written is not sent twice and pending_
  // does not grow. Nothing here resets status_, so a later Flush with nothing to write still
  // returns the earlier failure.
  pending_.clear();
  return status_;
}

void JsonReport::Finish(const RunCounters& counters, int exitStatus) {
  if (!Taking()) {
    return;
  }
  pending_.append("{\"counts\":{\"verified\":").append(std::to_string(counters.verified));
  pending_.append(",\"offline\":").append(std::to_string(counters.offline));
  pending_.append(",\"added\":").append(std::to_string(counters.added));
  pending_.append(",\"removed\":").append(std::to_string(counters.removed));
  pending_.append(",\"placed\":").append(std::to_string(counters.totalPlaced));
  pending_.append("},\"exit\":").append(std::to_string(exitStatus)).append("}\n");
  (void)Flush();
}

void JsonReport::Fail(std::string_view text, int exitStatus) {
  if (!Taking()) {
    return;
  }
  // Appended after the lines still held, which keeps the error last in the output.
  pending_.append(JsonErrorLine(text, exitStatus));
  (void)Flush();
}

}  // namespace talvern

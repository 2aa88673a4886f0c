// The outcome of a run for scripts (--json): JSON Lines on a descriptor,
// one object a line, in UTF-8.
#ifndef TALVERN_CONVERT_JSON_REPORT_H_
#define TALVERN_CONVERT_JSON_REPORT_H_

#include <string>
#include <string_view>

#include "base/error.h"

namespace talvern {

struct RunCounters;

// The line that ends the output of a run that stopped, or that could not
// start: {"error":"TEXT","exit":N} and its line end.
std::string JsonErrorLine(std::string_view text, int exitStatus);

class JsonReport {
 public:
  // Lines go to `fd`; with -1 the report takes nothing.
  explicit JsonReport(int fd = -1) : fd_(fd) {}

  bool enabled() const { return fd_ >= 0; }

  // One line per change, in the summary's order. Names and dates are code
  // page 437 as the summary holds them; `folder` is the search folder as
  // TALVERN.DEF writes it.
  // {"change":"removed","name":"NULU152.LBR"}
  void Removed(std::string_view name);
  // {"change":"date","name":N,"folder":F,"catalog":"07-21-90","disk":"08/02/90"}
  void DateAdjusted(std::string_view name, std::string_view folder,
                    std::string_view catalogDateText, std::string_view diskDateText);
  // {"change":"size","name":N,"folder":F,"catalog":13312,"disk":13440}
  void SizeAdjusted(std::string_view name, std::string_view folder, double catalogSize,
                    double diskSize);
  // {"change":"added","name":N,"folder":F}
  void Added(std::string_view name, std::string_view folder);
  // {"warning":"..."}
  void Warning(std::string_view text);

  // Writes out the lines held: the error of the first write that failed
  // ("Cannot write standard output: Broken pipe"), remembered, after which
  // lines are dropped.
  Status Flush();
  const Status& status() const { return status_; }

  // The last line, written at once, a failure changing nothing:
  // {"counts":{"verified":10,...,"placed":15},"exit":0} after a normal end
  // (with the warnings given since the last Flush before it), and
  // {"error":"...","exit":2} after a stop.
  void Finish(const RunCounters& counters, int exitStatus);
  void Fail(std::string_view text, int exitStatus);

 private:
  bool Taking() const { return enabled() && status_.ok(); }
  // Ends the line being put together; writes out what is held once it is
  // large.
  void EndLine();

  int fd_;
  std::string pending_;
  Status status_;
};

}  // namespace talvern

#endif  // TALVERN_CONVERT_JSON_REPORT_H_

// What verification and discovery work with during a run.
#ifndef TALVERN_RECONCILE_RECONCILE_CONTEXT_H_
#define TALVERN_RECONCILE_RECONCILE_CONTEXT_H_

#include <csignal>

#include "base/stop_flag.h"

namespace talvern {

struct Definition;
class Counters;
class DirectorySearch;
class SummaryReport;

// Every member must outlive the calls that take the context.
struct ReconcileContext {
  const Definition& definition;
  DirectorySearch& search;
  SummaryReport& summary;
  Counters& counters;
  // Set by a signal handler to the signal's number; loops whose length the
  // disk decides look at it between files. May be null.
  StopFlag stop = {};
};

}  // namespace talvern

#endif  // TALVERN_RECONCILE_RECONCILE_CONTEXT_H_

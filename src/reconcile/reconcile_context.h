// What verification and discovery work with during a run.
#ifndef TALVERN_RECONCILE_RECONCILE_CONTEXT_H_
#define TALVERN_RECONCILE_RECONCILE_CONTEXT_H_

namespace talvern {

struct Definition;
struct RunCounters;
class DirectorySearch;
class SummaryReport;
class StatusPanel;

// Every member must outlive the calls that take the context.
struct ReconcileContext {
  const Definition& definition;
  DirectorySearch& search;
  SummaryReport& summary;
  RunCounters& counters;
  StatusPanel& panel;
};

}  // namespace talvern

#endif  // TALVERN_RECONCILE_RECONCILE_CONTEXT_H_

// What verification and discovery work with during a run.
#ifndef TALVERN_RECONCILE_RECONCILE_CONTEXT_H_
#define TALVERN_RECONCILE_RECONCILE_CONTEXT_H_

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
};

}  // namespace talvern

#endif  // TALVERN_RECONCILE_RECONCILE_CONTEXT_H_

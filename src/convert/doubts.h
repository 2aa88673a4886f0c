// What a run doubts before it replaces anything: a search folder that does
// not exist or holds no file, an earlier database that cannot be kept as
// NAME.bak. Each is a warning after the run, or with --strict the reason
// the run stops.
#ifndef TALVERN_CONVERT_DOUBTS_H_
#define TALVERN_CONVERT_DOUBTS_H_

#include <string>
#include <vector>

#include "base/error.h"

namespace talvern {

class RunOutputs;

class Doubts {
 public:
  // `done` says it after a run that went through ("its entries were
  // counted as removed"), `undone` where nothing was replaced, after a dry
  // run or a stop ("its entries would be counted as removed"); as a fault
  // it is of `kind`, which gives its exit status.
  void Add(ErrorKind kind, std::string done, std::string undone);

  // The warnings after a run that went through, in the order they were
  // added, each in the words `outputs` give (RunOutputs::Worded): after a
  // dry run, those of one that replaced nothing.
  std::vector<std::string> Warnings(const RunOutputs& outputs) const;

  // For a run told to stop on any doubt: the first one as the fault the
  // run stops with, and the words of the others in *others, in order.
  // Success when there is none.
  Status AsFault(std::vector<std::string>* others) const;

 private:
  struct Doubt {
    ErrorKind kind;
    std::string done;
    std::string undone;
  };
  std::vector<Doubt> doubts_;
};

}  // namespace talvern

#endif  // TALVERN_CONVERT_DOUBTS_H_

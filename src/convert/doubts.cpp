/*
 * Keeps doubts in the order they were added and gives them out either all as warnings or with the
 * first as an error and the rest as text.
 */
#include "convert/doubts.h"

#include <utility>

#include "commit/run_outputs.h"

namespace talvern {

void Doubts::Add(ErrorKind kind, std::string done, std::string undone) {
  doubts_.push_back(Doubt{kind, std::move(done), std::move(undone)});
}

std::vector<std::string> Doubts::Warnings(const RunOutputs& outputs) const {
  std::vector<std::string> warnings;
  for (const Doubt& doubt : doubts_) {
    warnings.push_back(outputs.Worded(doubt.done, doubt.undone));
  }
  return warnings;
}

Status Doubts::AsFault(std::vector<std::string>* others) const {
  if (doubts_.empty()) {
    return Status();
  }
  // Starts at 1, as the first doubt becomes the returned error: of three, two are appended.
  for (std::size_t i = 1; i < doubts_.size(); ++i) {
    others->push_back(doubts_[i].undone);
  }
  return Error{doubts_.front().kind, doubts_.front().undone};
}

}  // namespace talvern

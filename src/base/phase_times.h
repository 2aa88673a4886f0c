// The times a run's phases take, kept for the benchmark when the
// environment asks for them.
#ifndef TALVERN_BASE_PHASE_TIMES_H_
#define TALVERN_BASE_PHASE_TIMES_H_

#include <array>
#include <chrono>
#include <cstddef>

namespace talvern {

// With TALVERN_PHASE_TIMES set to a non-empty value in the environment,
// each Mark ends a phase at the time it is called, the next starting then,
// and Print writes them to the standard error, one line a phase
// ("talvern phase pass 0.291534"). Otherwise nothing is timed or printed.
class PhaseTimes {
 public:
  // The first phase starts now.
  PhaseTimes();
  PhaseTimes(const PhaseTimes&) = delete;
  PhaseTimes& operator=(const PhaseTimes&) = delete;

  // Ends the phase `name` (a literal: it is kept, not copied).
  void Mark(const char* name);
  void Print() const;

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMostPhases = 16;
  struct Phase {
    const char* name;
    double seconds;
  };
  bool on_ = false;
  Clock::time_point last_;
  std::array<Phase, kMostPhases> phases_{};
  std::size_t count_ = 0;
};

}  // namespace talvern

#endif  // TALVERN_BASE_PHASE_TIMES_H_

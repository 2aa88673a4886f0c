// A screen that is never shown, for a dry run: the run draws on it as on
// any other, and nothing reaches the terminal.
#ifndef TALVERN_DISPLAY_SILENT_CONSOLE_H_
#define TALVERN_DISPLAY_SILENT_CONSOLE_H_

#include "display/screen_model.h"

namespace talvern {

// The screen model alone, without pauses: the title plays in no time.
class SilentConsole final : public ScreenModel {
 public:
  // `clock` must outlive this object; it is never waited on.
  explicit SilentConsole(Clock& clock) : ScreenModel(clock) {}

  void Pause(int) override {}
  bool SeenWhileRunning() const override { return false; }
};

}  // namespace talvern

#endif  // TALVERN_DISPLAY_SILENT_CONSOLE_H_

// The title animation and the status panel with its five counters.
#ifndef TALVERN_DISPLAY_STATUS_PANEL_H_
#define TALVERN_DISPLAY_STATUS_PANEL_H_

#include <csignal>
#include <cstdint>
#include <string_view>

#include "base/stop_flag.h"
#include "model/run_counters.h"

namespace talvern {

class Console;

struct ScreenPosition {
  int row = 0;
  int column = 0;
};

class StatusPanel {
 public:
  // `console` must outlive this object.
  explicit StatusPanel(Console& console);
  StatusPanel(const StatusPanel&) = delete;
  StatusPanel& operator=(const StatusPanel&) = delete;

  // Hides the key line, plays the title animation and its erase pass, and
  // draws the panel with every count at 0. Leaves colour 7 on 0 and the
  // cursor at row 24, column 1. `stop` (may be null) is looked at
  // around every pause: once it is set the title stops, the screen is
  // cleared in colour 7 on 0, no panel is drawn, and ShowTitle returns
  // false.
  bool ShowTitle(std::string_view versionText, StopFlag stop = {});
  // Writes `value` in the colour in force, in five columns at the counter's
  // place. A value above 99,999 takes seven columns from the line's first
  // one and moves the line's label one column right ("%" and the digits
  // beyond 9,999,999). The cursor ends just after the field.
  void ShowCounter(RunCounter counter, std::int64_t value);
  // Whether the counters can be seen while the run goes on.
  bool SeenWhileRunning() const;
  // Where ShowTitle put the counter's five-column field.
  ScreenPosition position(RunCounter counter) const;

 private:
  // Frames 1 to `frames` of the title animation with these four texts;
  // false when a stop signal cut it short.
  bool AnimateTitle(int frames, std::string_view title, std::string_view b, std::string_view y,
                    std::string_view author, StopFlag stop);
  // The frame and the six lines; records the counter positions.
  void DrawStatusPanel();

  Console& console_;
  ScreenPosition positions_[5];
};

}  // namespace talvern

#endif  // TALVERN_DISPLAY_STATUS_PANEL_H_

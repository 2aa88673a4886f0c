/*
 * Captures what the consoles write and checks it against the screen they hold in memory. For
 * TerminalConsole, ChunkSink keeps each write apart, so tests can count writes and check their
 * timing against a fake clock; VtReplay then turns the joined bytes back into a grid of cells to
 * compare with the model. PipeConsole is checked directly against its plain text, which comes out
 * in a single write at Finish.
 */
#include "display/terminal_console.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "display/status_panel.h"
#include "test_util.h"

namespace talvern {
namespace {

// Byte 225 lies outside ASCII, so the version also tests the conversion from code page 437 to
// UTF-8.
constexpr std::string_view kVersion = "0.6\xE1";
constexpr std::string_view kFailure = "db/LIB: Erroneous record string length";

// Keeps each write as one chunk, in a vector the test owns.
class ChunkSink : public OutputSink {
 public:
  // The vector is borrowed and must outlive the console, whose destructor may still write to it.
  explicit ChunkSink(std::vector<std::string>* chunks) : chunks_(chunks) {}
  bool Write(std::string_view bytes) override {
    chunks_->emplace_back(bytes);
    return true;
  }

 private:
  std::vector<std::string>* chunks_;
};

// A later chunk holds changes to what earlier ones drew, and a VtReplay starts from a blank
// screen, so the chunks have to be replayed as one string.
std::string Joined(const std::vector<std::string>& chunks) {
  std::string all;
  for (const std::string& chunk : chunks) {
    all += chunk;
  }
  return all;
}

// A small VT terminal: replays the escape sequences the console uses and
// fails on any other, so the test sees what a real terminal would show.
class VtReplay {
 public:
  // The default of -1 keeps a cell that was never coloured apart from one drawn in black, which is
  // 0.
  struct Glyph {
    char32_t character = ' ';
    int foreground = -1;  // PC colour; -1 the terminal's default
    int background = -1;
  };

  // The whole replay happens here and the view is not kept, so a temporary string may be passed.
  // Each helper returns the index just past what it consumed.
  explicit VtReplay(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      unsigned char byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = Escape(bytes, i);
      } else {
        i = Character(bytes, i);
      }
    }
  }

  // Takes screen positions counted from 1, rows to 25 and columns to 80, without checking them.
  Glyph at(int row, int column) const { return glyphs_[row - 1][column - 1]; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  // SGR sequences seen, colour resets included.
  int sgrCount() const { return sgrCount_; }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  // Handles one sequence starting at the escape byte. It looks for the final byte, '@' to '~', and
  // takes what lies between as parameters: in "\x1b[1;26H" these are "1;26" and the final H moves
  // the cursor to row 1, column 26.
  std::size_t Escape(std::string_view bytes, std::size_t i) {
    std::size_t end = i + 2;
    while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) {
      ++end;
    }
    // The length is tested before the byte is read. An unfinished sequence ends the replay, since
    // nothing after it could be placed reliably.
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[' || end >= bytes.size()) {
      errors_.push_back("bad escape");
      return bytes.size();
    }
    std::string params(bytes.substr(i + 2, end - i - 2));
    char final = bytes[end];
    if (params == "?25" && (final == 'l' || final == 'h')) {
      cursorVisible_ = final == 'h';
    } else if (final == 'H') {
      std::size_t semi = params.find(';');
      // Missing parameters mean 1, so a bare H goes to the top left corner.
      row_ = params.empty() ? 1 : std::stoi(params.substr(0, semi));
      column_ = semi == std::string::npos ? 1 : std::stoi(params.substr(semi + 1));
    } else if (final == 'J' && params == "2") {
      // Erasing fills the cells with the colours in force and leaves the cursor where it is, so a
      // clear that should also go home needs its own H.
      for (auto& row : glyphs_) {
        for (Glyph& glyph : row) {
          glyph = Glyph{' ', foreground_, background_};
        }
      }
    } else if (final == 'm') {
      ++sgrCount_;
      Colours(params);
    } else {
      errors_.push_back("unexpected sequence " + params + final);
    }
    return end + 1;
  }

  void Colours(const std::string& params) {
    // ANSI red-green-blue order back to the PC's blue-green-red.
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::size_t start = 0;
    // The comparison includes the end so that empty parameters still give one empty item, which
    // counts as 0, a reset. For "33;40" the items give foreground kPc[3] = 6 and background kPc[0]
    // = 0.
    while (start <= params.size()) {
      std::size_t semi = params.find(';', start);
      std::string item = params.substr(start, semi - start);
      int code = item.empty() ? 0 : std::stoi(item);
      if (code == 0) {
        foreground_ = -1;
        background_ = -1;
      } else if (code >= 30 && code <= 37) {
        foreground_ = kPc[code - 30];
      } else if (code >= 90 && code <= 97) {
        // The bright half: 97 gives 8 + kPc[7] = 15. Bright backgrounds have no branch and are
        // reported as errors.
        foreground_ = 8 + kPc[code - 90];
      } else if (code >= 40 && code <= 47) {
        background_ = kPc[code - 40];
      } else {
        errors_.push_back("unexpected SGR " + item);
      }
      if (semi == std::string::npos) {
        break;
      }
      start = semi + 1;
    }
  }

  // Decodes one UTF-8 character of up to three bytes and draws it at the cursor. C3 9F gives (3 <<
  // 6) | 0x1F = 0xDF, the sharp s. The input must not end in the middle of a character.
  std::size_t Character(std::string_view bytes, std::size_t i) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (int k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    // Line feeds and carriage returns are errors too, so the console has to place everything by
    // cursor movements.
    if (lead < 0x20) {
      errors_.push_back("control byte " + std::to_string(lead));
    } else if (row_ > 24 || column_ > 80) {
      errors_.push_back("drawn at row " + std::to_string(row_) + " column " +
                        std::to_string(column_));
    } else {
      glyphs_[row_ - 1][column_ - 1] = Glyph{code, foreground_, background_};
      ++column_;
    }
    return i + length;
  }

  Glyph glyphs_[25][80];
  int row_ = 1;
  int column_ = 1;
  int foreground_ = -1;
  int background_ = -1;
  bool cursorVisible_ = true;
  int sgrCount_ = 0;
  std::vector<std::string> errors_;
};

// Expects the replayed terminal to show what the model holds in rows 1-24,
// and row 25 untouched.
void ExpectShowsModel(const VtReplay& vt, const ScreenModel& model) {
  // The message is evaluated on failure alone, so front() is not called on an empty list.
  EXPECT_TRUE(vt.errors().empty()) << vt.errors().front();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell& cell = model.cell(row, column);
      VtReplay::Glyph glyph = vt.at(row, column);
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      // An ASSERT, so that one shifted row does not report up to 2000 cells.
      ASSERT_EQ(Cp437ToUnicode(cell.character), glyph.character);
      // A blank may be left undrawn, in which case the replay has -1 where the model has a real
      // colour. Blanks are therefore compared by character alone.
      if (cell.character != ' ') {
        ASSERT_EQ(cell.foreground, glyph.foreground);
        ASSERT_EQ(cell.background, glyph.background);
      }
    }
  }
}

class TerminalConsoleTest : public ::testing::Test {
 protected:
  // The order of these members matters: they are destroyed in reverse, so the clock and the chunks
  // are still there when the console's destructor finishes the output.
  FakeClock clock_;
  std::vector<std::string> chunks_;
  TerminalConsole screen_{clock_, std::make_unique<ChunkSink>(&chunks_)};
  StatusPanel panel_{screen_};
};

TEST_F(TerminalConsoleTest, TitleIsOneWritePerFrameAndDrawsTheModel) {
  panel_.ShowTitle(kVersion);
  // Each Pause shows the frame drawn before it; the first holds the clear.
  ASSERT_EQ(19u, chunks_.size());
  EXPECT_EQ(0u, chunks_[0].find("\x1b[?25l"));  // cursor hidden first
  EXPECT_NE(std::string::npos, chunks_[0].find("\x1b[H\x1b[2J"));
  // Frame 1 in colour 6; the title's leading blanks need no drawing.
  EXPECT_NE(std::string::npos, chunks_[1].find("\x1b[1;26H\x1b[33;40mQEL/dBASE"));
  // Finish makes one further write, the twentieth, which carries the closing sequences.
  screen_.Finish();
  ASSERT_EQ(20u, chunks_.size());

  std::string all = Joined(chunks_);
  VtReplay vt(all);
  ExpectShowsModel(vt, screen_);
  // The frame in UTF-8, the version's byte 225 as the sharp s.
  EXPECT_NE(std::string::npos,
            all.find("\xE2\x95\x94\xE2\x95\x90"));  // top left, edge
  EXPECT_NE(std::string::npos, all.find("0.6\xC3\x9F"));
  // At the end: colours reset, cursor visible on row 25 below the panel.
  EXPECT_TRUE(vt.cursorVisible());
  EXPECT_EQ(25, vt.row());
  EXPECT_EQ(1, vt.column());
  EXPECT_TRUE(chunks_.back().ends_with("\x1b[0m\x1b[25;1H\x1b[?25h"));

  screen_.Finish();  // a second Finish writes nothing
  EXPECT_EQ(20u, chunks_.size());
}

TEST_F(TerminalConsoleTest, CounterUpdateRedrawsOnlyTheCellsThatChanged) {
  panel_.ShowTitle(kVersion);
  screen_.SetColour(15);
  clock_.Advance(1);
  panel_.ShowCounter(RunCounter::kAdded, 0);  // shows the panel, changes nothing
  // Drops the title's output so that the indexes below count from the first update.
  chunks_.clear();

  clock_.Advance(1);
  panel_.ShowCounter(RunCounter::kAdded, 7);
  ASSERT_EQ(1u, chunks_.size());
  // Counters end at column 18, so going from 0 to 7 changes one cell. 97;40 is colour 15 on black.
  EXPECT_EQ("\x1b[20;18H\x1b[97;40m7", chunks_[0]);

  // Within a thirtieth of a second the changes wait...
  panel_.ShowCounter(RunCounter::kAdded, 10);
  // 0.01 s after the last write is too soon. The next step makes it 0.04 s, more than a thirtieth,
  // about 0.033.
  clock_.Advance(0.01);
  panel_.ShowCounter(RunCounter::kRemoved, 12345);
  EXPECT_EQ(1u, chunks_.size());
  // ...and go out together once it has passed.
  clock_.Advance(0.03);
  panel_.ShowCounter(RunCounter::kOffline, 2);
  ASSERT_EQ(2u, chunks_.size());
  // Changes go out from top to bottom, not in the order they were made: the offline count, set
  // last, comes first. Colour 15 is still in force on the terminal, so no colour sequence is
  // repeated.
  EXPECT_EQ("\x1b[19;18H2\x1b[20;17H10\x1b[21;14H12345", chunks_[1]);
}

TEST_F(TerminalConsoleTest, FailureMessageScrollIsRedrawn) {
  panel_.ShowTitle(kVersion);
  screen_.SetColour(15);
  // Scrolling moves rows in the model. As the replay rejects line feeds, the moved rows must
  // arrive as redrawn cells.
  screen_.WriteLine(kFailure);
  screen_.Finish();
  VtReplay vt(Joined(chunks_));
  ExpectShowsModel(vt, screen_);
  EXPECT_EQ(25, vt.row());
}

TEST(TerminalConsole, ColoursAreTheSixteenAnsiColoursOnBlack) {
  // Indexed by PC colour. PC numbering has blue as 1 and red as 4, ANSI the reverse, so 1 gives 34
  // and 4 gives 31; 8 to 15 repeat the pattern from 90.
  const std::string_view kSgr[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                     "90", "94", "92", "96", "91", "95", "93", "97"};
  FakeClock clock;
  std::vector<std::string> chunks;
  {
    TerminalConsole screen(clock, std::make_unique<ChunkSink>(&chunks));
    for (int colour = 0; colour < 16; ++colour) {
      screen.SetColour(colour, 0);
      // A column for each colour, so that no letter overwrites another before it is written out.
      screen.MoveTo(1, colour + 1);
      screen.Write("x");
    }
  }  // the destructor finishes the output
  std::string all = Joined(chunks);
  std::size_t at = 0;
  for (int colour = 0; colour < 16; ++colour) {
    std::string expected = "\x1b[" + std::string(kSgr[colour]) + ";40mx";
    // Searching on from the last match also checks that the colours appear in order.
    std::size_t found = all.find(expected, at);
    ASSERT_NE(std::string::npos, found) << "colour " << colour;
    at = found;
  }
  EXPECT_NE(std::string::npos, all.find("\x1b[?25h"));
}

TEST(TerminalConsole, WithoutColoursTheSameScreenIsDrawnWithNoSgrAtAll) {
  FakeClock clock;
  std::vector<std::string> chunks;
  TerminalConsole screen(clock, std::make_unique<ChunkSink>(&chunks),
                         TerminalConsole::Colours::kNone);
  StatusPanel panel(screen);
  panel.ShowTitle(kVersion);
  EXPECT_EQ(19u, chunks.size()) << "one write per animation frame";
  screen.SetColour(15);
  clock.Advance(1);
  panel.ShowCounter(RunCounter::kAdded, 7);
  screen.WriteLine(kFailure);  // scrolls the window
  screen.Finish();

  VtReplay vt(Joined(chunks));
  EXPECT_TRUE(vt.errors().empty()) << vt.errors().front();
  // Resets are counted as well, so even the one that closes coloured output must be absent.
  EXPECT_EQ(0, vt.sgrCount());
  // ExpectShowsModel would fail here: the model still records its colours, while the replayed
  // cells stay at -1.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      ASSERT_EQ(Cp437ToUnicode(screen.cell(row, column).character), vt.at(row, column).character);
    }
  }
  EXPECT_TRUE(vt.cursorVisible());
  EXPECT_EQ(25, vt.row());
}

TEST(TerminalConsole, NothingDrawnWritesNothing) {
  FakeClock clock;
  // With no drawing the cursor was never hidden, so the destructor has nothing to restore.
  std::vector<std::string> chunks;
  { TerminalConsole screen(clock, std::make_unique<ChunkSink>(&chunks)); }
  EXPECT_TRUE(chunks.empty());
}

TEST(PipeConsole, PrintsTheFinalScreenAsTextWithoutPausing) {
  FakeClock clock;
  std::vector<std::string> chunks;
  PipeConsole screen(clock, std::make_unique<ChunkSink>(&chunks));
  StatusPanel panel(screen);
  panel.ShowTitle(kVersion);
  screen.SetColour(15);
  panel.ShowCounter(RunCounter::kVerified, 9);
  panel.ShowCounter(RunCounter::kOffline, 1);
  panel.ShowCounter(RunCounter::kAdded, 2);
  panel.ShowCounter(RunCounter::kRemoved, 3);
  panel.ShowCounter(RunCounter::kTotalPlaced, 12);
  screen.SetColour(7);
  EXPECT_TRUE(chunks.empty());
  // The title's animation must not wait when nobody watches it; just the final screen counts.
  EXPECT_EQ(0, clock.slept());

  screen.Finish();
  // Repeated on purpose: the screen must still be printed once.
  screen.Finish();
  ASSERT_EQ(1u, chunks.size());
  const std::string pad(11, ' ');
  std::string edge;
  // 54 edge characters and two corners make a frame 56 columns wide, from column 12 to 67.
  for (int i = 0; i < 54; ++i) {
    edge += "\u2550";
  }
  // Blank rows are left out, so the panel follows the title directly. The count 9 stands after 11
  // blanks, the frame and five more blanks: column 18, as on the terminal.
  const std::string expected =
      std::string(23, ' ') + "  QEL/dBASE III CONVERSION 0.6\u00DF\n" +  //
      std::string(39, ' ') + "by\n" +                                    //
      std::string(31, ' ') + "The TALVERN Group\n" +                     //
      pad + "\u2554" + edge + "\u2557\n" + pad +
      "\u2551     9 pre-existing file(s) verified, and/or adjusted \u2551\n" + pad +
      "\u2551     1 pre-verified file(s) assumed to be offline     \u2551\n" + pad +
      "\u2551     2 file(s) added to the data base                 \u2551\n" + pad +
      "\u2551     3 file(s) removed from the data base             \u2551\n" + pad +
      "\u2551 -----                                                \u2551\n" + pad +
      "\u2551    12 Total files placed into output file.           \u2551\n" + pad + "\u255A" +
      edge + "\u255D\n";
  EXPECT_EQ(expected, chunks[0]);
}

TEST(PipeConsole, TrailingBlanksAreCutAndAnEmptyScreenPrintsNothing) {
  FakeClock clock;
  std::vector<std::string> chunks;
  {
    PipeConsole screen(clock, std::make_unique<ChunkSink>(&chunks));
    screen.Clear();
  }
  EXPECT_TRUE(chunks.empty());

  PipeConsole screen(clock, std::make_unique<ChunkSink>(&chunks));
  screen.MoveTo(24, 1);
  // The zero byte is appended as a char, because inside a literal it would end the string. It
  // shows as a blank, so it is cut together with the two spaces.
  screen.Write(std::string("end") + '\0' + "  ");
  screen.MoveTo(3, 2);
  screen.Write("x");
  screen.Finish();
  ASSERT_EQ(1u, chunks.size());
  // Rows print from top to bottom, although row 24 was written first. The blank before x is kept,
  // since it is not trailing, and the empty rows between the two leave no line.
  EXPECT_EQ(" x\nend\n", chunks[0]);
}

}  // namespace
}  // namespace talvern

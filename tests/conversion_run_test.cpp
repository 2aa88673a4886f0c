#include "convert/conversion_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/exit_code.h"
#include "commit/dry_outputs.h"
#include "commit/run_outputs.h"
#include "dbase/record_layout.h"
#include "display/screen_model.h"
#include "files/file_system.h"
#include "summary/summary_report.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// A main line of the standard 79-column layout.
std::string Main(std::string name, std::string size, std::string date, std::string description,
                 std::string code = "CMP", char mark = ' ') {
  return CatalogLine(name, size, date, mark, description, code);
}

class ConversionRunTest : public testing::Test {
 protected:
  ConversionRunTest() : files_(dir_.path()), screen_(clock_) {}

  RunResult Run(const std::string& catalog, int extendedLines = 5,
                const std::vector<std::string>& searchList = {}) {
    WriteFile(dir_.path() / "TALVERN.DEF",
              DefinitionText({.extendedLines = extendedLines, .searchList = searchList}));
    WriteFile(dir_.path() / "CAT.QEL", catalog);
    RunContext context{files_, outputs_, screen_, clock_, StopFlag(&stop_)};
    return RunConversion(context);
  }

  // The 447-byte records of OUT.DBF.
  std::vector<std::string> Records() {
    std::string bytes = ReadFile(dir_.path() / "OUT.DBF");
    std::vector<std::string> records;
    for (size_t at = 385; at + kRecordLength <= bytes.size(); at += kRecordLength) {
      records.push_back(bytes.substr(at, kRecordLength));
    }
    return records;
  }

  std::string Summary() { return ReadFile(dir_.path() / "TALVERN.SUM"); }

  // Outputs of an earlier run, which a run that stops must leave alone.
  void PlaceEarlierOutputs() {
    WriteFile(dir_.path() / "OUT.DBF", kEarlierDatabase);
    WriteFile(dir_.path() / "TALVERN.SUM", kEarlierSummary);
  }

  // The earlier outputs byte for byte, and no file of the run left beside
  // them.
  void ExpectEarlierOutputsAlone() {
    EXPECT_EQ(kEarlierDatabase, ReadFile(dir_.path() / "OUT.DBF"));
    EXPECT_EQ(kEarlierSummary, Summary());
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      EXPECT_NE('.', entry.path().filename().string()[0]) << entry.path();
    }
  }

  static constexpr char kEarlierDatabase[] = "the earlier database";
  static constexpr char kEarlierSummary[] = "the earlier summary\r\n";

  ScopedTempDir dir_;
  FileSystem files_;
  DiskOutputs outputs_;
  FakeClock clock_;
  ScreenModel screen_;
  StopSignal stop_{0};
};

// A run handed the dry run's outputs goes through and changes nothing: no
// file made, written or replaced, a stale temporary file named and kept;
// what it keeps is the summary a run handed the disk's then writes.
TEST_F(ConversionRunTest, DryOutputsChangeNothingAndKeepTheSummary) {
  PlaceEarlierOutputs();
  WriteFile(dir_.path() / ".talvern-stale0", "left by a killed run");
  const std::string catalog =
      CrLf({Main("A.TXT", "1", "01-02-88", "a"), Main("GONE.TXT", "2", "01-02-88", "gone")});
  WriteFile(dir_.path() / "TALVERN.DEF", DefinitionText({.searchList = {"FILES\\"}}));
  WriteFile(dir_.path() / "CAT.QEL", catalog);
  MakeFile(dir_.path() / "FILES" / "A.TXT", 1);
  MakeFile(dir_.path() / "FILES" / "NEW.TXT", 3);
  const FolderContents before = ContentsOf(dir_.path());
  const FolderContents facts = FactsOf(dir_.path());

  DryOutputs dry;
  RunContext context{files_, dry, screen_, clock_, StopFlag(&stop_)};
  const RunResult result = RunConversion(context);
  ASSERT_TRUE(result.status.ok()) << result.status.error().text;
  EXPECT_EQ(std::vector<std::string>{"would remove " + (dir_.path() / ".talvern-stale0").string() +
                                     ", left by a run that did not end"},
            result.removed);
  EXPECT_EQ(std::vector<std::string>{}, ChangedNames(before, ContentsOf(dir_.path())));
  EXPECT_EQ(std::vector<std::string>{}, ChangedNames(facts, FactsOf(dir_.path())));
  const std::string kept = dry.TakeKept();

  fs::remove(dir_.path() / ".talvern-stale0");
  RunResult run = Run(catalog, 5, {"FILES\\"});
  ASSERT_TRUE(run.status.ok()) << run.status.error().text;
  EXPECT_EQ(Summary(), kept);
  EXPECT_NE(std::string::npos, kept.find("GONE.TXT")) << kept;
  EXPECT_NE(std::string::npos, kept.find("NEW.TXT")) << kept;
}

TEST_F(ConversionRunTest, ContinuationLinesGoToTheMainLineBelowThem) {
  RunResult result = Run(CrLf({
      ContinuationLine("above the first main line"),
      Main("FIRST.TXT", "100", "01-02-88", "first"),
      ContinuationLine("second slot of SECOND"),
      ContinuationLine("first slot of SECOND"),
      Main("SECOND.TXT", "200", "03-04-89", "second"),
      ContinuationLine("below the last main line"),
  }));
  ASSERT_EQ(ExitCode::kOk, ExitCodeFor(result.status)) << TextOf(result.status);
  std::vector<std::string> records = Records();
  ASSERT_EQ(2u, records.size());
  // The pass runs bottom-up, so the last main line is written first.
  EXPECT_EQ("SECOND.TXT  ", records[0].substr(1, 12));
  EXPECT_EQ("first slot of SECOND", records[0].substr(76, 20));
  EXPECT_EQ("second slot of SECOND", records[0].substr(150, 21));
  EXPECT_EQ(std::string(74 * 3, ' '), records[0].substr(224, 74 * 3));
  EXPECT_EQ("FIRST.TXT   ", records[1].substr(1, 12));
  EXPECT_EQ("above the first main line", records[1].substr(76, 25));
  EXPECT_EQ(std::string(74, ' '), records[1].substr(150, 74));
  for (const std::string& record : records) {
    EXPECT_EQ(std::string::npos, record.find("below the last")) << record;
  }
}

TEST_F(ConversionRunTest, OfflineMarkAndDatesWithAnEmptySearchList) {
  std::string starEarlier = Main("STAR.TXT", "5", "07-08-90", "x");
  starEarlier[12] = '*';  // a "*" before column 33 wins over the mark
  starEarlier[32] = '*';
  RunResult result = Run(CrLf({
      Main("off.txt", "300", "12-31-99", "offline one", "OFF", '*'),
      starEarlier,
      Main("blank.txt", "7", "        ", "no date"),
      Main("plain.txt", "1234", "01-15-88", "on line"),
  }));
  ASSERT_EQ(ExitCode::kOk, ExitCodeFor(result.status)) << TextOf(result.status);
  std::vector<std::string> records = Records();
  ASSERT_EQ(4u, records.size());
  // Names are upper-cased; with no directory to search every entry counts
  // as found and takes its date number from its own date text.
  EXPECT_EQ(" PLAIN.TXT        123419880115on line", records[0].substr(0, 37));
  EXPECT_EQ(' ', records[0][446]);
  EXPECT_EQ(" BLANK.TXT           7        ", records[1].substr(0, 30));
  EXPECT_EQ("STAR.TXT    ", records[2].substr(1, 12));
  EXPECT_EQ(' ', records[2][446]);
  EXPECT_EQ(" OFF.TXT           30019991231offline one", records[3].substr(0, 41));
  EXPECT_EQ("OFF", records[3].substr(73, 3));
  EXPECT_EQ('T', records[3][446]);
  std::string summary = Summary();
  EXPECT_NE(std::string::npos, summary.find("    0 pre-existing file(s) verified"));
  EXPECT_NE(std::string::npos, summary.find("    1 pre-verified file(s) assumed to be offline."));
  EXPECT_NE(std::string::npos, summary.find("    4 Total files placed into OUT.DBF"));
  EXPECT_EQ(0u, summary.find("The following summary"));  // no per-entry line
}

TEST_F(ConversionRunTest, ExtraContinuationLinesAreDropped) {
  RunResult result = Run(CrLf({
                             ContinuationLine("third, beyond the slots"),
                             ContinuationLine("second"),
                             ContinuationLine("first"),
                             Main("A.TXT", "1", "01-01-90", "a"),
                         }),
                         /*extendedLines=*/2);
  ASSERT_EQ(ExitCode::kOk, ExitCodeFor(result.status)) << TextOf(result.status);
  std::vector<std::string> records = Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("first ", records[0].substr(76, 6));
  EXPECT_EQ("second ", records[0].substr(150, 7));
  EXPECT_EQ(std::string(74 * 3, ' '), records[0].substr(224, 74 * 3));
}

TEST_F(ConversionRunTest, LastLineWithoutLineEndAndLfCatalogs) {
  std::string crlf =
      CrLf({Main("A.TXT", "1", "01-01-90", "a"), Main("B.TXT", "2", "02-02-90", "b")});
  crlf.resize(crlf.size() - 2);
  ASSERT_EQ(ExitCode::kOk, ExitCodeFor(Run(crlf).status));
  EXPECT_EQ(2u, Records().size());

  std::string lf = Main("A.TXT", "1", "01-01-90", "a", "AAA") + "\n" +
                   Main("B.TXT", "2", "02-02-90", "b", "BBB") + "\n";
  ASSERT_EQ(ExitCode::kOk, ExitCodeFor(Run(lf).status));
  std::vector<std::string> records = Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("BBB", records[0].substr(73, 3));
  EXPECT_EQ("AAA", records[1].substr(73, 3));
}

TEST_F(ConversionRunTest, CatalogWithoutMainLineWritesNothingButCompletes) {
  RunResult result = Run(CrLf({ContinuationLine("only"), ContinuationLine("continuations")}));
  ASSERT_EQ(ExitCode::kOk, ExitCodeFor(result.status)) << TextOf(result.status);
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(386u, ReadFile(dir_.path() / "OUT.DBF").size());
  EXPECT_NE(std::string::npos, Summary().find("    0 Total files placed into OUT.DBF\r\n"));
}

TEST_F(ConversionRunTest, ASizeThatDoesNotFitStopsAndReplacesNothing) {
  PlaceEarlierOutputs();
  RunResult result = Run(CrLf({
      Main("HUGE.ISO", "1E9", "01-01-95", "too big"),
      Main("SMALL.TXT", "10", "01-01-95", "fine"),
  }));
  EXPECT_EQ(ExitCode::kOutputFailure, ExitCodeFor(result.status));
  EXPECT_EQ("Size of HUGE.ISO does not fit the 9-digit size field; nothing was replaced",
            TextOf(result.status));
  ExpectEarlierOutputsAlone();
}

// The pass meets the size near the end of the catalog first; the bad line
// near its start is named all the same, and nothing is replaced.
TEST_F(ConversionRunTest, ABadLineIsNamedBeforeAFaultThePassMeetsFirst) {
  PlaceEarlierOutputs();
  std::vector<std::string> lines(1000, Main("SMALL.TXT", "10", "01-01-95", "fine"));
  // A line split in two: the records after it stay where they were.
  lines[900] = std::string(38, 'a') + "\r\n" + std::string(39, 'b');
  lines.back() = Main("HUGE.ISO", "1E9", "01-01-95", "too big");
  RunResult result = Run(CrLf(lines));
  EXPECT_EQ(ExitCode::kInputFault, ExitCodeFor(result.status));
  EXPECT_EQ(
      "Bad record length in CAT.QEL line 901 (expected 79 characters, found 38); nothing was "
      "replaced",
      TextOf(result.status));
  ExpectEarlierOutputsAlone();
}

TEST_F(ConversionRunTest, InputFaultsStopBeforeTheDatabaseIsCreated) {
  WriteFile(dir_.path() / "TALVERN.DEF", DefinitionText());
  RunContext context{files_, outputs_, screen_, clock_};
  RunResult result = RunConversion(context);
  EXPECT_EQ(ExitCode::kInputFault, ExitCodeFor(result.status));
  EXPECT_EQ("File not found: CAT.QEL; nothing was replaced", TextOf(result.status));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "OUT.DBF"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "TALVERN.SUM"));

  PlaceEarlierOutputs();
  result = Run("");
  EXPECT_EQ(ExitCode::kInputFault, ExitCodeFor(result.status));
  EXPECT_EQ(0u, TextOf(result.status).find("Input past end of file in CAT.QEL line 1"))
      << TextOf(result.status);
  ExpectEarlierOutputsAlone();
}

// A screen that sets the stop flag once a given text has been written at a
// given row, the way a signal arrives while the run shows its progress.
class SignallingScreen : public ScreenModel {
 public:
  SignallingScreen(Clock& clock, StopSignal* flag) : ScreenModel(clock), flag_(flag) {}

  void Arm(int signal, int row, std::string text, int times) {
    signal_ = signal;
    row_ = row;
    text_ = std::move(text);
    times_ = times;
  }

  void Write(std::string_view text) override {
    const int row = CursorRow();
    ScreenModel::Write(text);
    if (signal_ != 0 && row == row_ && text == text_ && --times_ == 0) {
      *flag_ = signal_;
    }
  }

 private:
  StopSignal* flag_;
  int signal_ = 0;
  int row_ = 0;
  std::string text_;
  int times_ = 0;
};

TEST_F(ConversionRunTest, AStopSignalReplacesNothingWhereverItComes) {
  struct Case {
    const char* moment;
    int signal;
    int row;  // where the text is written that the signal follows
    const char* text;
    int times;
    const char* message;
    ExitCode code;
  } cases[] = {
      // Frame 3 of the title: the author line on row 21.
      {"title", SIGINT, 21, "The TALVERN Group", 1, "Interrupted", ExitCode::kInterrupted},
      {"title", SIGHUP, 21, "The TALVERN Group", 1, "Hangup", ExitCode::kHangUp},
      // The second record written: the total on row 23.
      {"pass", SIGTERM, 23, "    2", 1, "Terminated", ExitCode::kTerminated},
      {"pass", SIGQUIT, 23, "    2", 1, "Quit", ExitCode::kQuit},
      // The first file added: the added count on row 20.
      {"discovery", SIGINT, 20, "    1", 1, "Interrupted", ExitCode::kInterrupted},
      {"discovery", SIGTERM, 20, "    1", 1, "Terminated", ExitCode::kTerminated},
  };
  WriteFile(dir_.path() / "FILES" / "NEW1.TXT", "1");
  WriteFile(dir_.path() / "FILES" / "NEW2.TXT", "2");
  std::string catalog;
  for (int i = 0; i < 5; ++i) {
    catalog += Main("OFF" + std::to_string(i) + ".TXT", "1", "01-01-90", "x", "CMP", '*') + "\r\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.moment) + " " + c.message);
    PlaceEarlierOutputs();
    stop_ = 0;
    SignallingScreen screen(clock_, &stop_);
    screen.Arm(c.signal, c.row, c.text, c.times);
    WriteFile(dir_.path() / "TALVERN.DEF", DefinitionText({.searchList = {"FILES\\"}}));
    WriteFile(dir_.path() / "CAT.QEL", catalog);
    RunContext context{files_, outputs_, screen, clock_, StopFlag(&stop_)};
    RunResult result = RunConversion(context);
    EXPECT_EQ(c.code, ExitCodeFor(result.status));
    EXPECT_EQ(std::string(c.message) + "; nothing was replaced", TextOf(result.status));
    ExpectEarlierOutputsAlone();
    // The moment reached, as the screen shows it: the title stops before
    // the panel is drawn; the pass before anything is added; discovery
    // after its first file.
    const bool panelDrawn = screen.cell(24, 12).character == 200;
    const std::string added = screen.RowText(20).substr(13, 5);
    const std::string total = screen.RowText(23).substr(13, 5);
    if (std::string(c.moment) == "title") {
      EXPECT_FALSE(panelDrawn);
    } else if (std::string(c.moment) == "pass") {
      EXPECT_EQ("    0", added);
      EXPECT_EQ("    2", total);
    } else {
      EXPECT_EQ("    1", added);
      EXPECT_EQ("    6", total);
    }
  }
}

TEST_F(ConversionRunTest, AStopSignalBeforeThePassStopsWhileTheCatalogIsChecked) {
  // The signal comes as the panel is finished, before the catalog is read.
  SignallingScreen screen(clock_, &stop_);
  screen.Arm(SIGTERM, 23, "     0 Total files placed into output file.           ", 1);
  WriteFile(dir_.path() / "TALVERN.DEF", DefinitionText());
  WriteFile(dir_.path() / "CAT.QEL", CrLf({Main("A.TXT", "1", "01-01-90", "a")}));
  RunContext context{files_, outputs_, screen, clock_, StopFlag(&stop_)};
  RunResult result = RunConversion(context);
  EXPECT_EQ(ExitCode::kTerminated, ExitCodeFor(result.status));
  EXPECT_EQ("Terminated; nothing was replaced", TextOf(result.status));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "OUT.DBF"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "TALVERN.SUM"));
  // The message stands on the row below the panel, which stays whole.
  EXPECT_EQ(Padded("Terminated; nothing was replaced", 80), screen.RowText(25));
  EXPECT_EQ('\xC8', static_cast<char>(screen.cell(24, 12).character));
  EXPECT_EQ('\xBC', static_cast<char>(screen.cell(24, 67).character));
}

TEST_F(ConversionRunTest, AFaultAfterAStopSignalEndsAsTheSignalDoes) {
  // The signal comes as the panel is finished; then the definition file
  // cannot be opened, as a call cut short by the signal would fail.
  SignallingScreen screen(clock_, &stop_);
  screen.Arm(SIGTERM, 23, "     0 Total files placed into output file.           ", 1);
  RunContext context{files_, outputs_, screen, clock_, StopFlag(&stop_)};
  RunResult result = RunConversion(context);
  EXPECT_EQ(ExitCode::kTerminated, ExitCodeFor(result.status));
  EXPECT_EQ("Terminated; nothing was replaced", TextOf(result.status));
}

TEST_F(ConversionRunTest, RefusesAnOutputOrSummaryThatWouldReplaceAnInput) {
  struct Case {
    const char* what;
    DefinitionLines lines;
    int line;
  } cases[] = {
      {"the database is the catalog", {.database = "cat.qel"}, 6},
      {"the database is TALVERN.DEF", {.database = "TALVERN.DEF"}, 6},
      {"the summary is the catalog", {.catalog = "TALVERN.SUM"}, 1},
      // The earlier database would be kept in the catalog's place.
      {"the database's backup is the catalog", {.catalog = "OUT.DBF.BAK"}, 6},
  };
  std::string catalog = CrLf({Main("A.TXT", "1", "01-01-90", "a")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string definition = DefinitionText(c.lines);
    WriteFile(dir_.path() / "TALVERN.DEF", definition);
    WriteFile(dir_.path() / "CAT.QEL", catalog);
    WriteFile(dir_.path() / c.lines.catalog, catalog);
    WriteFile(dir_.path() / "OUT.DBF", "the earlier database");
    WriteFile(dir_.path() / "TALVERN.SUM", catalog);
    RunContext context{files_, outputs_, screen_, clock_, StopFlag(&stop_)};
    RunResult result = RunConversion(context);
    EXPECT_EQ(ExitCode::kInputFault, ExitCodeFor(result.status));
    EXPECT_EQ(0u, TextOf(result.status)
                      .find("Illegal function call in TALVERN.DEF line " + std::to_string(c.line)))
        << TextOf(result.status);
    EXPECT_EQ(catalog, ReadFile(dir_.path() / c.lines.catalog));
    EXPECT_EQ(definition, ReadFile(dir_.path() / "TALVERN.DEF"));
  }

  // A database named like the summary is refused before either exists.
  std::filesystem::remove(dir_.path() / "TALVERN.SUM");
  WriteFile(dir_.path() / "TALVERN.DEF", DefinitionText({.database = "talvern.sum"}));
  RunContext context{files_, outputs_, screen_, clock_, StopFlag(&stop_)};
  RunResult result = RunConversion(context);
  EXPECT_EQ(ExitCode::kInputFault, ExitCodeFor(result.status));
  EXPECT_EQ(0u, TextOf(result.status).find("Illegal function call in TALVERN.DEF line 6"))
      << TextOf(result.status);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "TALVERN.SUM"));
}

}  // namespace
}  // namespace talvern

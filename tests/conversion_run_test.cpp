#include "run/conversion_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/record_writer.h"
#include "disk/file_system.h"
#include "display/screen_model.h"
#include "test_util.h"

namespace talvern {
namespace {

// A main line of the standard 79-column layout.
std::string Main(std::string name, std::string size, std::string date, std::string description,
                 std::string code = "CMP", char mark = ' ') {
  std::string line = name.append(12 - name.size(), ' ') + "  ";
  line += std::string(8 - size.size(), ' ') + size + " " + date + " " + mark;
  line += description.append(43 - description.size(), ' ') + code;
  return line;
}

// A continuation line: two blanks, then the text, padded to 79 columns.
std::string More(std::string text) {
  return ("  " + text).append(77 - text.size(), ' ');
}

std::string Definition(int extendedLines, const std::vector<std::string>& searchList) {
  std::string text = CrLf({"CAT.QEL catalog", "NEW code", "43", "Added>"});
  text += std::to_string(extendedLines) + " extended lines\r\n";
  text += CrLf({"OUT.DBF output", "11"});
  for (const FieldRow& field : kStandardFields) {
    text += std::string(field.name) + "," + field.type + "," + std::to_string(field.width) + "\r\n";
  }
  text += std::to_string(searchList.size()) + " directories\r\n";
  for (const std::string& prefix : searchList) {
    text += prefix + "\r\n";
  }
  return text;
}

class ConversionRunTest : public testing::Test {
 protected:
  ConversionRunTest() : files_(dir_.path()), screen_(clock_) {}

  RunResult Run(const std::string& catalog, int extendedLines = 5,
                const std::vector<std::string>& searchList = {}) {
    WriteFile(dir_.path() / "TALVERN.DEF", Definition(extendedLines, searchList));
    WriteFile(dir_.path() / "CAT.QEL", catalog);
    RunContext context{files_, screen_, clock_, &stopSignal_};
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

  ScopedTempDir dir_;
  FileSystem files_;
  FakeClock clock_;
  ScreenModel screen_;
  volatile std::sig_atomic_t stopSignal_ = 0;
};

TEST_F(ConversionRunTest, ContinuationLinesGoToTheMainLineBelowThem) {
  RunResult result = Run(CrLf({
      More("above the first main line"),
      Main("FIRST.TXT", "100", "01-02-88", "first"),
      More("second slot of SECOND"),
      More("first slot of SECOND"),
      Main("SECOND.TXT", "200", "03-04-89", "second"),
      More("below the last main line"),
  }));
  ASSERT_EQ(ExitCode::kOk, result.code) << result.message;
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
  ASSERT_EQ(ExitCode::kOk, result.code) << result.message;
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
                             More("third, beyond the slots"),
                             More("second"),
                             More("first"),
                             Main("A.TXT", "1", "01-01-90", "a"),
                         }),
                         /*extendedLines=*/2);
  ASSERT_EQ(ExitCode::kOk, result.code) << result.message;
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
  ASSERT_EQ(ExitCode::kOk, Run(crlf).code);
  EXPECT_EQ(2u, Records().size());

  std::string lf = Main("A.TXT", "1", "01-01-90", "a", "AAA") + "\n" +
                   Main("B.TXT", "2", "02-02-90", "b", "BBB") + "\n";
  ASSERT_EQ(ExitCode::kOk, Run(lf).code);
  std::vector<std::string> records = Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("BBB", records[0].substr(73, 3));
  EXPECT_EQ("AAA", records[1].substr(73, 3));
}

TEST_F(ConversionRunTest, CatalogWithoutMainLineWritesNothingButCompletes) {
  RunResult result = Run(CrLf({More("only"), More("continuations")}));
  ASSERT_EQ(ExitCode::kOk, result.code) << result.message;
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(386u, ReadFile(dir_.path() / "OUT.DBF").size());
  EXPECT_NE(std::string::npos, Summary().find("    0 Total files placed into OUT.DBF\r\n"));
}

TEST_F(ConversionRunTest, ASizeThatDoesNotFitStopsAndKeepsEarlierRecords) {
  RunResult result = Run(CrLf({
      Main("HUGE.ISO", "1E9", "01-01-95", "too big"),
      Main("SMALL.TXT", "10", "01-01-95", "fine"),
  }));
  EXPECT_EQ(ExitCode::kDatabaseFailure, result.code);
  EXPECT_EQ("Size of HUGE.ISO does not fit the 9-digit size field", result.message);
  std::vector<std::string> records = Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("SMALL.TXT   ", records[0].substr(1, 12));
  std::string bytes = ReadFile(dir_.path() / "OUT.DBF");
  EXPECT_EQ(1, bytes[4]);  // the header counts the record kept
  EXPECT_EQ('\x1A', bytes.back());
  EXPECT_EQ(std::string::npos, Summary().find("The following summary"));
}

TEST_F(ConversionRunTest, InputFaultsStopBeforeTheDatabaseIsCreated) {
  WriteFile(dir_.path() / "TALVERN.DEF", Definition(5, {}));
  RunContext context{files_, screen_, clock_};
  RunResult result = RunConversion(context);
  EXPECT_EQ(ExitCode::kInputFault, result.code);
  EXPECT_EQ("File not found: CAT.QEL", result.message);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "OUT.DBF"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "TALVERN.SUM"));

  result = Run("");
  EXPECT_EQ(ExitCode::kInputFault, result.code);
  EXPECT_EQ(0u, result.message.find("Input past end of file in CAT.QEL line 1")) << result.message;
}

TEST_F(ConversionRunTest, AStopSignalBeforeThePassStopsWhileTheCatalogIsChecked) {
  stopSignal_ = SIGTERM;
  RunResult result = Run(CrLf({Main("A.TXT", "1", "01-01-90", "a")}));
  EXPECT_EQ(ExitCode::kTerminated, result.code);
  EXPECT_EQ("Terminated", result.message);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "OUT.DBF"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "TALVERN.SUM"));
  // The message stands on the screen where the cursor was: row 24 after
  // the title, scrolled up by its line break.
  EXPECT_EQ("Terminated", screen_.RowText(24 - 1).substr(0, 10));
}

TEST_F(ConversionRunTest, RefusesAnOutputOrSummaryThatWouldReplaceAnInput) {
  struct Case {
    const char* from;
    const char* to;
    int line;
  } cases[] = {
      {"OUT.DBF output", "cat.qel output", 6},
      {"OUT.DBF output", "TALVERN.DEF output", 6},
      {"CAT.QEL catalog", "TALVERN.SUM catalog", 1},
  };
  std::string catalog = CrLf({Main("A.TXT", "1", "01-01-90", "a")});
  for (const Case& c : cases) {
    std::string definition = Definition(5, {});
    definition.replace(definition.find(c.from), std::string(c.from).size(), c.to);
    WriteFile(dir_.path() / "TALVERN.DEF", definition);
    WriteFile(dir_.path() / "CAT.QEL", catalog);
    WriteFile(dir_.path() / "TALVERN.SUM", catalog);
    RunContext context{files_, screen_, clock_, &stopSignal_};
    RunResult result = RunConversion(context);
    EXPECT_EQ(ExitCode::kInputFault, result.code) << c.to;
    EXPECT_EQ(0u, result.message.find("Illegal function call in TALVERN.DEF line " +
                                      std::to_string(c.line)))
        << result.message;
    EXPECT_EQ(catalog, ReadFile(dir_.path() / "CAT.QEL")) << c.to;
    EXPECT_EQ(definition, ReadFile(dir_.path() / "TALVERN.DEF")) << c.to;
  }
}

}  // namespace
}  // namespace talvern

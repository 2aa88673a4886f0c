// A catalog renamed over, or removed, once the run has opened and sized it:
// the run reads the file it opened, whole, never a mix of the two.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/exit_code.h"
#include "catalog/catalog_reader.h"
#include "commit/run_outputs.h"
#include "convert/conversion_run.h"
#include "display/screen_model.h"
#include "files/file_system.h"
#include "model/catalog_entry.h"
#include "model/definition.h"
#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// `count` offline entries whose descriptions are `word` and their number,
// each line `width` description columns wide, lines ending with CR LF.
std::string Catalog(const std::string& word, int count, std::size_t width = 43) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += CatalogLine("F" + std::to_string(i) + ".TXT", "1", "01-01-90", '*',
                        word + " " + std::to_string(i), "CMP", width) +
            "\r\n";
  }
  return text;
}

// What replaces the catalog, by a rename over it, or nothing at all.
struct Replacement {
  const char* what;
  std::string bytes;  // empty: the catalog is removed
};

std::vector<Replacement> Replacements() {
  return {
      {"a longer catalog", Catalog("NEW", 40)},
      {"a shorter catalog", Catalog("NEW", 3)},
      {"lines of another length", Catalog("NEW", 20, 20)},
      {"no catalog", ""},
  };
}

// Renames `replacement` over `catalog`, or removes `catalog`.
void ReplaceCatalog(const fs::path& catalog, const Replacement& replacement) {
  if (replacement.bytes.empty()) {
    fs::remove(catalog);
    return;
  }
  const fs::path next = catalog.parent_path() / "NEXT.QEL";
  WriteFile(next, replacement.bytes);
  fs::rename(next, catalog);
}

TEST(CatalogReplaced, TheReaderReadsTheFileItOpened) {
  for (const Replacement& replacement : Replacements()) {
    SCOPED_TRACE(replacement.what);
    ScopedTempDir dir;
    FileSystem files(dir.path());
    Definition definition;
    definition.catalogName = "CAT.QEL";
    definition.descriptionWidth = 43;
    definition.extendedLineCount = 5;
    WriteFile(dir.path() / "CAT.QEL", Catalog("OLD", 10));
    CatalogReader reader;
    ASSERT_TRUE(reader.Open(files, definition).ok());
    ReplaceCatalog(dir.path() / "CAT.QEL", replacement);

    std::vector<std::string> descriptions;
    CatalogEntry entry;
    for (Result<bool> read = reader.Next(&entry); read.ok() && *read; read = reader.Next(&entry)) {
      descriptions.push_back(entry.description.substr(0, entry.description.find("  ")));
    }
    std::vector<std::string> expected;
    for (int i = 10; i >= 1; --i) {
      expected.push_back("OLD " + std::to_string(i));
    }
    EXPECT_EQ(expected, descriptions);
  }
}

// The clock the run asks for today's date as it starts the database: after
// the catalog was sized and the search folders listed, before the pass.
class ReplacingClock : public FakeClock {
 public:
  explicit ReplacingClock(std::function<void()> replace) : replace_(std::move(replace)) {}
  CalendarDate Today() override {
    if (replace_) {
      std::exchange(replace_, nullptr)();
    }
    return FakeClock::Today();
  }

 private:
  std::function<void()> replace_;
};

TEST(CatalogReplaced, TheRunReadsTheCatalogItSized) {
  for (const Replacement& replacement : Replacements()) {
    SCOPED_TRACE(replacement.what);
    ScopedTempDir dir;
    WriteFile(dir.path() / "TALVERN.DEF", DefinitionText({.searchList = {"FILES\\"}}));
    WriteFile(dir.path() / "CAT.QEL", Catalog("OLD", 10));
    MakeFile(dir.path() / "FILES" / "OTHER.TXT", 1);
    bool replaced = false;
    ReplacingClock clock([&] {
      ReplaceCatalog(dir.path() / "CAT.QEL", replacement);
      replaced = true;
    });
    FileSystem files(dir.path());
    ScreenModel screen(clock);
    DiskOutputs outputs;
    RunContext context{files, outputs, screen, clock};
    RunResult result = RunConversion(context);
    ASSERT_TRUE(replaced);
    ASSERT_EQ(ExitCode::kOk, ExitCodeFor(result.status)) << result.status.error().text;

    // The ten entries as they were, the last first, then the one file
    // found on disk; none of the replacement's.
    std::string bytes = ReadFile(dir.path() / "OUT.DBF");
    std::vector<std::string> descriptions;
    for (std::size_t at = 385; at + 447 <= bytes.size(); at += 447) {
      std::string description = bytes.substr(at + 30, 43);
      descriptions.push_back(description.substr(0, description.find("  ")));
    }
    std::vector<std::string> expected;
    for (int i = 10; i >= 1; --i) {
      expected.push_back("OLD " + std::to_string(i));
    }
    expected.push_back("Added>");
    EXPECT_EQ(expected, descriptions);
  }
}

}  // namespace
}  // namespace talvern

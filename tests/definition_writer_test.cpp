/*
 * Checks that definition text and its reader agree. One shared sample definition feeds both tests,
 * which vary its search list or spoil a single field. The first turns it into text, saves that in
 * a temporary folder and reads it back in two steps, header and then tables, into the same object;
 * the second expects an error instead of text.
 */
#include "definition/definition_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definition/definition_reader.h"
#include "files/file_system.h"
#include "test_util.h"

namespace talvern {
namespace {

Definition Sample(std::vector<std::string> searchList) {
  Definition definition;
  definition.catalogName = "CATALOG.QEL";
  definition.defaultCode = "NEW";
  definition.descriptionWidth = 43;
  definition.defaultDescription = "No description yet>";
  definition.extendedLineCount = 5;
  definition.databaseName = "TALVERN.DBF";
  definition.fields = StandardFieldSpecs();
  // Taken from the list itself, so that the count and the fields agree.
  definition.fieldCount = static_cast<double>(definition.fields.size());
  definition.searchList = std::move(searchList);
  return definition;
}

// What the writer writes, the reader reads back as it was: folders with a
// comma, blanks at their ends or bytes beyond ASCII included.
TEST(DefinitionWriter, TheReaderReadsBackWhatItWrites) {
  const Definition written =
      Sample({"FILES\\", "CD\\DISK 1\\", "A,B\\", " LEAD\\", "M\x9aLL\\", ".\\"});
  Result<std::string> text = DefinitionFileText(written);
  // Stops here on an error, since the lines below dereference the result.
  ASSERT_TRUE(text.ok()) << text.error().text;
  ScopedTempDir dir;
  WriteFile(dir.path() / "TALVERN.DEF", *text);
  FileSystem files(dir.path());
  DefinitionReader reader(files);
  Definition read;
  ASSERT_EQ("ok", TextOf(reader.ReadHeader(&read)));
  ASSERT_EQ("ok", TextOf(reader.ReadTables(&read)));
  EXPECT_EQ(written.catalogName, read.catalogName);
  EXPECT_EQ(written.defaultCode, read.defaultCode);
  EXPECT_EQ(written.descriptionWidth, read.descriptionWidth);
  // The text comes back filled out to descriptionWidth: 19 characters are written, 43 are read.
  EXPECT_EQ(Padded(written.defaultDescription, 43), read.defaultDescription);
  EXPECT_EQ(written.extendedLineCount, read.extendedLineCount);
  EXPECT_EQ(written.databaseName, read.databaseName);
  // Must stop on a difference, as the loop indexes both lists by the size of the one read.
  ASSERT_EQ(written.fields.size(), read.fields.size());
  for (std::size_t i = 0; i < read.fields.size(); ++i) {
    EXPECT_EQ(written.fields[i].name, read.fields[i].name);
    EXPECT_EQ(written.fields[i].type, read.fields[i].type);
    EXPECT_EQ(written.fields[i].length, read.fields[i].length);
  }
  EXPECT_EQ(written.searchList, read.searchList);
  // The example's form: every line ended by CR LF, a value and its words.
  EXPECT_EQ("CATALOG.QEL  the catalog to convert (text before the first space)\r\n",
            text->substr(0, text->find('\n') + 1));
}

TEST(DefinitionWriter, RefusesWhatWouldReadBackOtherwise) {
  EXPECT_FALSE(DefinitionFileText(Sample({"SAY \"HI\"\\"})).ok());
  EXPECT_FALSE(DefinitionFileText(Sample({"TWO\r\nLINES\\"})).ok());
  // This folder passes in the test above, so the refusal comes from the field changed next.
  Definition spaced = Sample({"FILES\\"});
  // The name is read up to its first space, so this one would come back as MY.
  spaced.catalogName = "MY CATALOG.QEL";
  EXPECT_FALSE(DefinitionFileText(spaced).ok());
  Definition unclosed = Sample({"FILES\\"});
  // Unlike the sample's description, this one has no closing >.
  unclosed.defaultDescription = "No description";
  EXPECT_FALSE(DefinitionFileText(unclosed).ok());
}

}  // namespace
}  // namespace talvern

/*
 * Builds the text of a definition in the line order DefinitionReader takes it in: seven header
 * lines, the field table, the search-list count and the folders. The names and the default
 * description are checked before the first line is laid down, each folder as its turn comes, and a
 * refusal returns the error without the partial text. Nothing is written to disk here.
 */
#include "definition/definition_writer.h"

#include <string_view>

namespace talvern {

namespace {

// Lines 1, 2 and 6 hold the text before the first space.
bool HoldsBlank(std::string_view text) {
  return text.empty() || text.find_first_of(" \r\n") != std::string_view::npos;
}

}  // namespace

Result<std::string> DefinitionFileText(const Definition& d) {
  if (HoldsBlank(d.catalogName) || HoldsBlank(d.defaultCode) || HoldsBlank(d.databaseName)) {
    return InputError("the catalog, the database and the code must be written without a space");
  }
  std::string_view description = d.defaultDescription;
  // Drops the padding ReadTables adds. For all spaces, npos + 1 wraps to 0, leaving an empty text
  // that the next test refuses.
  description = description.substr(0, description.find_last_not_of(' ') + 1);
  // The reader cuts at the first ">", so "a>b>" (found at 1, not 3) would come back as "a>".
  if (description.empty() || description.find('>') != description.size() - 1 ||
      description.find_first_of("\r\n") != std::string_view::npos) {
    return InputError("the default description must end at its one \">\"");
  }
  std::string text;
  auto line = [&text](std::string_view value, std::string_view words) {
    text.append(value);
    if (!words.empty()) {
      // The first of the two spaces is where the reader ends a name.
      text.append("  ").append(words);
    }
    text.append("\r\n");
  };
  line(d.catalogName, "the catalog to convert (text before the first space)");
  line(d.defaultCode, "code given to files found on disk but missing from the catalog");
  line(std::to_string(d.descriptionWidth),
       "description width: characters taken from column 34 of a main line");
  line(description, "(the text up to and including the first \">\")");
  line(std::to_string(d.extendedLineCount), "extended lines per entry");
  line(d.databaseName, "the dBASE III file to create");
  line(std::to_string(d.fields.size()), "fields, one per line: name, type letter, width");
  for (const FieldSpec& field : d.fields) {
    line(field.name + "," + field.type + "," + std::to_string(field.length), "");
  }
  line(std::to_string(d.searchList.size()), "directories to search, one per line, in this order");
  for (const std::string& folder : d.searchList) {
    if (folder.find_first_of("\"\r\n") != std::string::npos || folder.empty()) {
      return InputError("the folder " + folder +
                        " cannot be written in TALVERN.DEF: it holds a double quote or a line end");
    }
    // Unquoted, a comma would split the folder in two and outer spaces would be lost on reading.
    const bool quoted = folder.find(',') != std::string::npos || folder.front() == ' ' ||
                        folder.front() == '\t' || folder.back() == ' ' || folder.back() == '\t';
    line(quoted ? "\"" + folder + "\"" : folder, "");
  }
  return text;
}

}  // namespace talvern

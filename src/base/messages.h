// What a command says on the program's standard streams: its result on
// standard output, and on standard error its fault, its notices and its
// warnings, each line after "talvern: ".
#ifndef TALVERN_BASE_MESSAGES_H_
#define TALVERN_BASE_MESSAGES_H_

#include <string>
#include <vector>

#include "base/error.h"

namespace talvern {

// The exit status `status` gives, its text first said on standard error
// when it is a fault.
int SayAndExit(const Status& status);

// The exit status of a command whose result went to standard output,
// `printed` telling whether all of it was taken: an output error (its
// reason, then `afterward`, on standard error) when it did not get there.
int PrintedStatus(bool printed, const std::string& afterward = "");

// Prints `text` on standard output where it is the command's result; an
// output error as PrintedStatus says it.
int PrintText(const std::string& text, const std::string& afterward = "");

// What a command says as it is, one line each on standard error, below the
// screen: the temporary files of runs that did not end, removed at
// start-up, and what became of an earlier database.
void PrintNotices(const std::vector<std::string>& lines);

// What the user should know though the command went through, one line
// each on standard error after "talvern: warning: ".
void PrintWarnings(const std::vector<std::string>& warnings);

}  // namespace talvern

#endif  // TALVERN_BASE_MESSAGES_H_

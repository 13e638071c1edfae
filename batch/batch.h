// The batch run: every "*.qb" table file of the current directory becomes a
// script beside it, named like it with ".js" appended.
#ifndef QUORJET_BATCH_BATCH_H_
#define QUORJET_BATCH_BATCH_H_

#include <string>

#include "header/conversion_state.h"
#include "platform/platform.h"

namespace quorjet {

// Converts every matching file, names each on the console, reports the count
// and waits for Enter; returns the exit code: 0, or 1 after an I/O failure,
// which it reports on the console and which ends the run at once, as does
// running out of memory.
int RunBatch(Platform& platform);

// Converts one table file into its script. Throws IoError; a failed file
// leaves whatever script stood under its script's name as it was.
void ConvertFile(Platform& platform, const std::string& name, ConversionState& state);

// The console message for a failure: "Exception EInOutError in module ..."
// with the failing spot, an LF, the fault text with a full stop, CR LF.
std::string FailureMessage(const std::string& module, const IoError& error);

// The spot that the message for a run out of memory names: past the spots
// of the I/O operations, since memory runs out wherever a file's lines are
// held, not in one operation.
constexpr unsigned kOutOfMemorySpot = 9;

// The console message for a run that ran out of memory, of the same form:
// "Exception EOutOfMemory in module ...", "Out of memory.".
std::string OutOfMemoryMessage(const std::string& module);

}  // namespace quorjet

#endif  // QUORJET_BATCH_BATCH_H_

// Data translation: the NVAR statement and the DATA array that close every
// script.
#ifndef QUORJET_DATA_DATA_H_
#define QUORJET_DATA_DATA_H_

#include "header/conversion_state.h"
#include "text/reader.h"
#include "text/writer.h"

namespace quorjet {

// Writes NVAR and the DATA array: the rest of the line the header loop ended
// on, then every further line of the table file to its end, with the fastest
// version of the line loop that this processor runs, chosen once. Read and
// write failures throw IoError.
void TranslateData(LineReader& in, LineWriter& out, const ConversionState& state);

}  // namespace quorjet

#endif  // QUORJET_DATA_DATA_H_

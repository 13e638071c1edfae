// The data block: blank-separated items become comma-separated array lines.
#include "data/data.h"

#include "data/lines.h"

namespace quorjet {

bool CanRun(DataPath path) { return LineLoopFor(path) != nullptr; }

DataPath FastestDataPath() {
  static const DataPath fastest = CanRun(DataPath::kAvx2)   ? DataPath::kAvx2
                                  : CanRun(DataPath::kSse2) ? DataPath::kSse2
                                                            : DataPath::kPlain;
  return fastest;
}

void TranslateData(LineReader& in, LineWriter& out, const ConversionState& state, DataPath path) {
  out.WriteLine("NVAR=" + Decimal(state.NVar) + ";");
  out.WriteLine("DATA=[");
  Index written = 0;

  // The first piece keeps a final ";" and is dropped when it has a single
  // character. Replacing blanks with commas keeps every length.
  std::string_view first = StripBlanks(CopyRange(state.CurrentLine, state.EqualsPos + 1, state.LineLength));
  if (first.size() >= 2) {
    ReplaceWithComma(out, first, ' ');
    out.WriteLine({});
    written = 1;
  }

  LineLoopFor(path)(in, out, written);
  out.WriteLine("];");
}

}  // namespace quorjet

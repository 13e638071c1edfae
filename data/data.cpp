// The data block: blank-separated items become comma-separated array lines.
#include "data/data.h"

#include "data/data_paths.h"
#include "data/lines.h"

namespace quorjet {

bool CanRun(DataPath path, const Processor& processor) { return LineLoopFor(path, processor) != nullptr; }

const char* DataPathName(DataPath path) {
  switch (path) {
    case DataPath::kPlain:
      return "plain";
    case DataPath::kSwar:
      return "swar";
    case DataPath::kSse2:
      return "sse2";
    case DataPath::kAvx2:
      return "avx2";
    case DataPath::kNeon:
      return "neon";
    case DataPath::kSimd128:
      return "simd128";
  }
  return "";
}

DataPath FastestDataPath(const Processor& processor) {
  // A processor runs at most one of the vector sets below besides SSE2,
  // and every one of them is faster than the word at a time.
  for (DataPath path : {DataPath::kAvx2, DataPath::kSse2, DataPath::kNeon, DataPath::kSimd128}) {
    if (CanRun(path, processor)) return path;
  }
  return DataPath::kSwar;
}

DataPath FastestDataPath() {
  static const DataPath fastest = FastestDataPath(ThisProcessor());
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

void TranslateData(LineReader& in, LineWriter& out, const ConversionState& state) {
  TranslateData(in, out, state, FastestDataPath());
}

}  // namespace quorjet

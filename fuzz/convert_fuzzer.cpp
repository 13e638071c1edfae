// Fuzz target: any bytes as a table file, converted by a whole run in memory.
// Malformed content is never reported, so every input must convert, and the
// script must keep the shape that every page loading it relies on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "data/data.h"
#include "header/header.h"
#include "platform/platform_memory.h"
#include "tests/test_util.h"
#include "text/reader.h"
#include "text/writer.h"

namespace quorjet {
namespace {

constexpr char kCtrlZ = 26;

// Bytes that would change any script if they were read.
const std::string kGarbage = "\r\nSTUB=\"g\";\r\nDATA=\r\n9 9\r\n";

// Converted after the fuzzed table: its first line has no "=", so its script
// shows whether the table before it left anything behind.
const std::string kFollower = "x 1\r\nDATA=\r\n3 4;";
const std::string kFollowerScript = kPreamble + "NVAR=0;\r\nDATA=[\r\n3,4\r\n];\r\n";

// The longest script a table of `size` bytes (before any Ctrl-Z) may give.
// A STUB or HEADING line of n bytes registers at most n/2 names, each with
// at most 58 bytes of statement around it, and its names add up to at most
// n bytes: 30n. Any other line gives at most its own bytes twice (keyword and
// value, or the header's last line again as the data's first piece) and 30
// bytes of statement; every line takes at least one byte of the table. Past
// the end of the file the header reads at most 10001 empty lines (a list
// runs to 10000 counted lines) and writes at most CR LF for each. Then the
// preamble, NVAR, "DATA=[" and "];".
std::size_t ScriptLimit(std::size_t size) { return 64 * size + 2 * 10001 + 1024; }

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// Every CR of the script ends a line: the table's own CRs end its lines and
// never reach the script. Bare LFs are table bytes and stay inside lines.
bool EveryCrEndsALine(std::string_view script) {
  for (std::size_t cr = script.find('\r'); cr != std::string_view::npos; cr = script.find('\r', cr + 1)) {
    if (cr + 1 == script.size() || script[cr + 1] != '\n') return false;
  }
  return true;
}

// The statements after the preamble, translated with small odd buffers
// chosen by the table's size, so that lines cross the buffers' edges.
std::string TranslateWithSmallBuffers(std::string_view table) {
  MemoryFile input{std::string(table), 1 + table.size() % 5};
  MemoryFile output;
  LineReader in(input, 1 + table.size() % 13);
  LineWriter out(output, 1 + table.size() % 7);
  ConversionState state;
  TranslateHeader(in, out, state);
  TranslateData(in, out, state);
  out.Close();
  return output.written();
}

}  // namespace
}  // namespace quorjet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorjet;
  std::string table(reinterpret_cast<const char*>(data), size);
  std::string read_part = table.substr(0, table.find(kCtrlZ));
  // The same table with other bytes after a Ctrl-Z: with a Ctrl-Z already in
  // the table, the bytes before it alone; else the table with a Ctrl-Z and
  // garbage appended.
  std::string cut = read_part.size() < table.size() ? read_part : table + kCtrlZ + kGarbage;

  MemoryFolder platform({{"a.qb", table}, {"b.qb", cut}, {"c.qb", kFollower}});
  Check(RunBatch(platform) == 0, "the run succeeds");
  Check(platform.console() == "IN: a.qb\r\nIN: b.qb\r\nIN: c.qb\r\nNfiles: 3 Press Enter\r\n", "the console lines");
  Check(platform.files().size() == 6, "every script is put in place");

  const std::string& script = platform.files().at("a.qb.js");
  Check(script.starts_with(kPreamble), "the script begins with the preamble");
  Check(script.ends_with("];\r\n"), "the script ends with the data block's closing line");
  Check(EveryCrEndsALine(script), "every CR is followed by LF");
  Check(script.size() <= ScriptLimit(read_part.size()), "the script's length is bounded by the table's");
  Check(platform.files().at("b.qb.js") == script, "nothing after a Ctrl-Z changes the script");
  Check(platform.files().at("c.qb.js") == kFollowerScript, "no script depends on the table before it");
  Check(TranslateWithSmallBuffers(table) == std::string_view(script).substr(kPreamble.size()),
        "the buffer sizes do not change the script");
  return 0;
}

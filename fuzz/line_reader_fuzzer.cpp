// Fuzz target: the line reader against a plain byte-by-byte model of its
// rules, with buffer sizes, read sizes and the order of its calls taken from
// the input.
//
// Input layout: byte 0 picks the reader's buffer size (1 to 64) and, with
// its high bit, whether the file maps (then long lines are views), bytes 1 to
// 3 the sizes the file hands out in turn (1 to 256), the bits of byte 4
// whether AtEndOfInput is asked before each ReadLine; the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/reader.h"

namespace quorjet {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kControlBytes = 5;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The lines of `input`, one byte at a time: the input ends at its first
// Ctrl-Z, a CR ends a line and takes an LF right after it along, and bytes
// after the last CR make a last line.
std::vector<std::string> ModelLines(std::string_view input) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < input.size() && input[i] != kCtrlZ; ++i) {
    if (input[i] != '\r') {
      line += input[i];
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A table file that hands out its bytes in the given sizes, in turn; the
// reader must never write to it or close it.
class ChunkedFile : public File {
 public:
  ChunkedFile(std::string_view content, std::vector<std::size_t> chunks, bool mappable)
      : content_(content), chunks_(std::move(chunks)), mappable_(mappable) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    std::size_t size = std::min({capacity, chunks_[reads_++ % chunks_.size()], content_.size() - pos_});
    std::copy_n(content_.data() + pos_, size, buffer);
    pos_ += size;
    return size;
  }
  void Write(const char*, std::size_t) override { Check(false, "the reader does not write"); }
  void Close() override { Check(false, "the reader does not close its file"); }
  std::string_view MapWhole() override { return mappable_ ? content_ : std::string_view(); }
  FileIdentity Identity() const override { return {0, 0}; }

 private:
  std::string_view content_;
  std::vector<std::size_t> chunks_;
  bool mappable_;
  std::size_t pos_ = 0;
  std::size_t reads_ = 0;
};

}  // namespace
}  // namespace quorjet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorjet;
  if (size < kControlBytes) return 0;
  std::size_t buffer_size = 1 + data[0] % 64;
  std::vector<std::size_t> chunks = {1u + data[1], 1u + data[2], 1u + data[3]};
  unsigned ask_end = data[4];
  std::string_view content(reinterpret_cast<const char*>(data) + kControlBytes, size - kControlBytes);

  std::vector<std::string> expected = ModelLines(content);
  ChunkedFile file(content, chunks, (data[0] & 128u) != 0);
  LineReader reader(file, buffer_size);
  // Past the end every call gives empty text and the end stays reported.
  for (std::size_t i = 0; i < expected.size() + 3; ++i) {
    if (ask_end & (1u << (i % 8))) {
      Check(reader.AtEndOfInput() == (i >= expected.size()), "AtEndOfInput agrees with the lines left");
    }
    std::string_view line = reader.ReadLine();
    Check(line == (i < expected.size() ? std::string_view(expected[i]) : std::string_view()),
          "ReadLine gives the model's line");
  }
  Check(reader.AtEndOfInput(), "the input ends after its last line");
  return 0;
}

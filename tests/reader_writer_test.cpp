// The line reader's endings and end of input, and the buffered writer.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/test_util.h"
#include "text/reader.h"
#include "text/writer.h"

namespace quorjet {
namespace {

using namespace std::string_literals;

// Every line up to the end of input, read with the given buffer and chunk
// sizes, followed by "|end" when AtEndOfInput agrees that the input is done.
std::vector<std::string> ReadAll(const std::string& content, std::size_t buffer, std::size_t chunk) {
  MemoryFile file(content, chunk);
  LineReader reader(file, buffer);
  std::vector<std::string> lines;
  while (!reader.AtEndOfInput()) lines.emplace_back(reader.ReadLine());
  // At the end every further call gives empty text.
  for (int i = 0; i < 3; ++i) lines.emplace_back(reader.ReadLine());
  return lines;
}

TEST(LineReaderTest, LineEndings) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;  // before end of input
  } cases[] = {
      {"CR", "a\rb\r", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR CR LF", "abc\r\r\ndef", {"abc", "", "def"}},
      {"bare LF stays inside", "a\nb\nc\n", {"a\nb\nc\n"}},
      {"LF CR", "a\n\rb", {"a\n", "b"}},
      {"Ctrl-Z ends input", "a\r\nb\x1a" "c\r\nd", {"a", "b"}},
      {"Ctrl-Z after CR", "a\r\x1a\n", {"a"}},
      {"Ctrl-Z first", "\x1a" "abc", {}},
      {"no final line end", "x", {"x"}},
      {"blank lines at the end", "x\r\n\r\n\r\n", {"x", "", ""}},
      {"empty", "", {}},
      {"NUL is a byte", "a\0b\r"s, {"a\0b"s}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = c.lines;
    expected.insert(expected.end(), 3, "");
    for (std::size_t buffer : {LineReader::kDefaultBufferSize, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      for (std::size_t chunk : {std::size_t{1}, std::size_t{1000}}) {
        EXPECT_EQ(ReadAll(c.content, buffer, chunk), expected)
            << c.name << ", buffer " << buffer << ", chunk " << chunk;
      }
    }
  }
}

TEST(LineReaderTest, AtEndOfInputSkipsNothing) {
  MemoryFile file("a\r\n\r\nb\x1a" "zzz");
  LineReader reader(file, 2);
  EXPECT_EQ(reader.ReadLine(), "a");
  EXPECT_FALSE(reader.AtEndOfInput());
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_FALSE(reader.AtEndOfInput());
  EXPECT_EQ(reader.ReadLine(), "b");
  EXPECT_TRUE(reader.AtEndOfInput());
}

TEST(LineReaderTest, LongLinesAcrossManyBuffers) {
  std::string long_line(100000, 'x');
  std::string content = long_line + "\r\n" + long_line + "\n" + long_line + "\r" + "\nend\x1a" + long_line;
  for (bool mappable : {false, true}) {
    for (std::size_t buffer : {std::size_t{7}, std::size_t{4096}, std::size_t{100000}, std::size_t{100001}}) {
      MemoryFile file(content, 3333);
      file.set_mappable(mappable);
      LineReader reader(file, buffer);
      EXPECT_EQ(reader.ReadLine(), long_line) << buffer;
      // Kept across further reads, as the header keeps its keyword line.
      LineBuffer kept;
      reader.ReadLine(kept);
      EXPECT_EQ(reader.ReadLine(), "end") << buffer;
      EXPECT_TRUE(reader.AtEndOfInput());
      EXPECT_EQ(std::string_view(kept), long_line + "\n" + long_line) << buffer;
      // A long line that the input ends in is cut at its Ctrl-Z.
      MemoryFile cut(long_line + "\x1a" + long_line, 3333);
      cut.set_mappable(mappable);
      LineReader cut_reader(cut, buffer);
      EXPECT_EQ(cut_reader.ReadLine(), long_line) << buffer;
      EXPECT_TRUE(cut_reader.AtEndOfInput());
    }
  }
}

TEST(LineReaderTest, LongLinesAreViewedInTheMappedTable) {
  std::string long_line(1000, 'x');
  MemoryFile file("a\r" + long_line + "\r\nb\r", 10);
  LineReader reader(file, 16);
  EXPECT_EQ(reader.ReadLine(), "a");
  std::string_view line = reader.ReadLine();
  EXPECT_EQ(line, long_line);
  // No copy of its own: the line lies where the table's bytes do.
  std::string_view mapped = file.MapWhole();
  EXPECT_TRUE(line.data() == mapped.data() + 2);
  EXPECT_EQ(reader.ReadLine(), "b");
  EXPECT_TRUE(reader.AtEndOfInput());
}

TEST(LineReaderTest, WindowsGoOnWhereReadLineStoppedAndEndAtTheCtrlZ) {
  MemoryFile file("a\r\nbc\r" "d\x1a" "efgh", 4);
  LineReader reader(file, 6);
  EXPECT_EQ(reader.ReadLine(), "a");
  std::vector<std::string> windows;
  for (std::string_view window = reader.Window(); !window.empty(); window = reader.Window()) {
    windows.emplace_back(window);
    // The padding a vector loop may read: Ctrl-Z, which stops it.
    EXPECT_EQ(std::string(window.data() + window.size(), LineReader::kPadding),
              std::string(LineReader::kPadding, '\x1a'));
    // Taken a byte at a time: the next window begins after it.
    reader.Consume(1);
  }
  EXPECT_EQ(windows, (std::vector<std::string>{"b", "c\r" "d", "\r" "d", "d"}));
  EXPECT_TRUE(reader.AtEndOfInput());
  EXPECT_EQ(reader.ReadLine(), "");
}

TEST(LineWriterTest, BytesArriveInOrderWhateverTheBufferSize) {
  std::string big(1000, 'b');
  for (bool any_thread : {false, true}) {
    for (std::size_t buffer : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{999}, std::size_t{1000},
                               std::size_t{4096}}) {
      MemoryFile file;
      file.set_writes_on_any_thread(any_thread);
      LineWriter writer(file, buffer);
      writer.WriteText("ab");
      writer.WriteLine("cde");
      writer.WriteLine(big);
      writer.WriteReplacing(big + " " + big, ' ', ',');
      // A pass's commits of whole blocks.
      for (std::size_t i = 0; i < 3; ++i) {
        std::memset(writer.LeaseRoom(buffer).data, 'b', buffer);
        writer.Commit(buffer, buffer);
      }
      writer.WriteText("");
      writer.WriteLine("");
      writer.Close();
      EXPECT_EQ(file.written(), "abcde\r\n" + big + "\r\n" + big + "," + big + std::string(3 * buffer, 'b') + "\r\n")
          << buffer << (any_thread ? ", writing on a thread" : "");
      EXPECT_TRUE(file.closed());
    }
  }
}

TEST(LineWriterTest, AFailedWriteEndsTheWritingWithItsFaultOnEitherThread) {
  for (bool any_thread : {false, true}) {
    MemoryFile file;
    file.set_writes_on_any_thread(any_thread);
    file.set_write_limit(10);
    LineWriter writer(file, 4);
    // The third block does not fit: its failure comes from this call at the
    // latest, or from Close.
    try {
      writer.WriteReplacing(std::string(20, 'x'), ' ', ',');
      writer.Close();
      ADD_FAILURE() << "no failure" << (any_thread ? ", writing on a thread" : "");
    } catch (const IoError& error) {
      EXPECT_EQ(error.operation(), IoOperation::kWrite);
      EXPECT_EQ(error.fault(), Fault::kDiskFull);
    }
    EXPECT_EQ(file.written(), "xxxxxxxx");
    EXPECT_FALSE(file.closed());
  }
}

TEST(LineWriterTest, HeldBackBytesReachTheFileOnlyWhenFlushed) {
  MemoryFile file;
  {
    LineWriter writer(file, 8);
    writer.WriteLine("12345");  // 7 bytes: held back
    writer.WriteLine("67");     // fills the buffer: the first 8 bytes go out
    EXPECT_EQ(file.written(), "12345\r\n6");
  }
  // Destroying the writer flushes nothing: a failed script stays cut off.
  EXPECT_EQ(file.written(), "12345\r\n6");
  EXPECT_FALSE(file.closed());
}

TEST(LineWriterTest, PassesOnWholeBlocksOnlyAndTheRestAtClose) {
  MemoryFile file;
  LineWriter writer(file, 4);
  writer.WriteText("ab");
  writer.WriteText(std::string(13, 'c'));  // fills a block, two more go straight out
  writer.WriteReplacing("d d d", ' ', ',');
  // A pass that stores into the buffer itself: of 6 bytes, the first 5 are
  // final; the sixth begins the next lease, which changes it.
  LineWriter::Lease lease = writer.LeaseRoom(6);
  EXPECT_EQ(lease.open, 0u);
  std::memcpy(lease.data, "efghij", 6);
  writer.Commit(6, 5);
  EXPECT_EQ(file.written().size(), 24u);
  lease = writer.LeaseRoom(2);
  EXPECT_EQ(lease.open, 1u);
  EXPECT_EQ(lease.data[0], 'j');
  std::memcpy(lease.data, "JK", 2);
  writer.Commit(2, 2);
  writer.Close();
  EXPECT_EQ(file.written(), "ab" + std::string(13, 'c') + "d,d,defghiJK");
  EXPECT_EQ(file.write_sizes(), (std::vector<std::size_t>{4, 8, 4, 4, 4, 3}));
}

TEST(LineWriterDeathTest, NothingIsWrittenWhileACommitLeftBytesOpen) {
#ifdef NDEBUG
  GTEST_SKIP() << "the writer checks this in debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    void (*write)(LineWriter&);
  } cases[] = {
      {"WriteText", [](LineWriter& out) { out.WriteText("x"); }},
      {"WriteLine", [](LineWriter& out) { out.WriteLine({}); }},
      {"WriteReplacing", [](LineWriter& out) { out.WriteReplacing("a b", ' ', ','); }},
      {"Close", [](LineWriter& out) { out.Close(); }},
  };
  for (const auto& c : cases) {
    // A lease that reaches past the block, then a commit that leaves the
    // last of it open: the next write would land beyond the buffer.
    EXPECT_DEATH(
        {
          MemoryFile file;
          LineWriter out(file, 4);
          LineWriter::Lease lease = out.LeaseRoom(10);
          std::memset(lease.data, 'a', 10);
          out.Commit(10, 2);
          c.write(out);
        },
        "left bytes open")
        << c.name;
  }
  // The same writes after a commit that leaves nothing open are fine.
  MemoryFile file;
  LineWriter out(file, 4);
  LineWriter::Lease lease = out.LeaseRoom(10);
  std::memset(lease.data, 'a', 10);
  out.Commit(10, 10);
  for (const auto& c : cases) c.write(out);
  EXPECT_EQ(file.written(), std::string(10, 'a') + "x\r\na,b");
#endif
}

TEST(LineWriterTest, ReplaceWithCommaStopsAtTheFirstNul) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"1  2", "1,,2"},
      {"1 \0" "2 3"s, "1,\0" "2 3"s},
      {"a\tb c", "a\tb,c"},
      {" ", ","},
      {"", ""},
      {"x y z", "x,y,z"},
  };
  for (const Case& c : cases) {
    for (std::size_t buffer : {std::size_t{1}, std::size_t{2}, LineWriter::kDefaultBlockSize}) {
      MemoryFile file;
      LineWriter writer(file, buffer);
      writer.WriteText("<");
      ReplaceWithComma(writer, c.in, ' ');
      writer.Close();
      EXPECT_EQ(file.written(), "<" + c.out) << c.in << ", buffer " << buffer;
    }
  }
}

}  // namespace
}  // namespace quorjet

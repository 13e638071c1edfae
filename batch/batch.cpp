// The per-file cycle, the script's preamble and the console lines.
#include "batch/batch.h"

#include <cstdio>
#include <new>

#include "data/data_paths.h"
#include "header/header.h"
#include "text/reader.h"
#include "text/writer.h"

namespace quorjet {
namespace {

// A run stops after the file that brings its count above this.
constexpr Index kFileLimit = 10000;

// The preamble's one long line, which the array below could only hold split
// in two, where a split reads like a missing comma.
constexpr char kConstructorLine[] =
    "function QBVAR(n,v,c,d,e) {this.NAME=n; this.VALUES=v; this.CODES=c; this.DOMAIN=d; "
    "this.ELIMINATION=e; } ";

constexpr const char* kHeaderLines[] = {
    "/* JavaScript version of QUORBEL file. Created with Quorjet.exe from Velmora (Orrikan). */ ",
    "var VAR = new Array(10); ",
    kConstructorLine,
    "for (i=0;i<10;i++) { VAR[i] = new QBVAR('','','','',''); } ",
    "/***************************************************************/ ",
};

void WriteConsoleLine(Platform& platform, const std::string& text) {
  platform.WriteConsole(text + "\r\n");
}

std::string FaultText(const IoError& error) {
  switch (error.fault()) {
    case Fault::kFileNotFound:
      return "File not found";
    case Fault::kInvalidFilename:
      return "Invalid filename";
    case Fault::kTooManyOpenFiles:
      return "Too many open files";
    case Fault::kFileAccessDenied:
      return "File access denied";
    case Fault::kDiskFull:
      return "Disk full";
    case Fault::kReadBeyondEndOfFile:
      return "Read beyond end of file";
    case Fault::kSystemError:
      break;
  }
  return "I/O error " + Decimal(error.system_error());
}

// The message's form: the class of the exception, the module, the spot as
// eight hexadecimal digits, an LF, the text with its full stop, CR LF.
std::string ExceptionMessage(const char* exception, const std::string& module, unsigned spot, std::string text) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08X", spot);
  if (text.empty() || text.back() != '.') text += '.';
  return "Exception " + std::string(exception) + " in module " + module + " at " + digits + ".\n" + text + "\r\n";
}

// Writes the message that ends a failed run, when the console still takes
// it and there is memory enough to make it: the exit code is all that is
// left otherwise.
template <typename MakeMessage>
void Report(Platform& platform, MakeMessage make_message) {
  try {
    platform.WriteConsole(make_message(platform.ProgramName()));
  } catch (const IoError&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

std::string FailureMessage(const std::string& module, const IoError& error) {
  return ExceptionMessage("EInOutError", module, static_cast<unsigned>(error.operation()), FaultText(error));
}

std::string OutOfMemoryMessage(const std::string& module) {
  return ExceptionMessage("EOutOfMemory", module, kOutOfMemorySpot, "Out of memory");
}

namespace {

void ConvertFileWith(Platform& platform, const std::string& name, ConversionState& state, DataPath path) {
  state.BeginTable();
  WriteConsoleLine(platform, "IN: " + name);

  std::unique_ptr<File> table = platform.OpenForReading(name);
  // The last line read may lie in the table's mapping, which goes with the
  // table: the line ends first, however the file's conversion ends.
  struct LineEnd {
    ConversionState& state;
    ~LineEnd() { state.CurrentLine.Clear(); }
  } line_end{state};
  std::unique_ptr<File> script = platform.CreateForWriting(name + ".js", *table);
  try {
    LineReader in(*table);
    LineWriter out(*script);
    for (const char* line : kHeaderLines) out.WriteLine(line);
    TranslateHeader(in, out, state);
    TranslateData(in, out, state, path);
    table->Close();
    out.Close();
  } catch (...) {
    // The failure is the run's message, unless the script's new file
    // cannot be removed: what stays behind is then what the user must
    // know. The writer has stopped writing by now.
    script->Discard();
    throw;
  }
}

}  // namespace

void ConvertFile(Platform& platform, const std::string& name, ConversionState& state) {
  ConvertFileWith(platform, name, state, FastestDataPath());
}

int RunBatch(Platform& platform, DataPath path) {
  try {
    platform.SetFailureWording(
        [module = platform.ProgramName()](const IoError& error) { return FailureMessage(module, error); });
    ConversionState state;
    Index file_counter = 0;
    std::unique_ptr<DirectorySearch> search = platform.Search("*.qb");
    std::string name;
    while (file_counter <= kFileLimit && search->Next(&name)) {
      ++file_counter;
      ConvertFileWith(platform, name, state, path);
    }
    WriteConsoleLine(platform, "Nfiles: " + Decimal(file_counter) + " Press Enter");
    platform.ReadConsoleLine();
    return 0;
  } catch (const IoError& error) {
    Report(platform, [&error](const std::string& module) { return FailureMessage(module, error); });
  } catch (const std::bad_alloc&) {
    // The memory of the file being converted has gone with its streams.
    Report(platform, OutOfMemoryMessage);
  }
  return 1;
}

int RunBatch(Platform& platform) { return RunBatch(platform, FastestDataPath()); }

}  // namespace quorjet

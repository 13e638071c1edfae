// The per-file cycle, the script's preamble and the console lines.
#include "batch/batch.h"

#include <cstdio>

#include "data/data.h"
#include "header/header.h"
#include "text/reader.h"
#include "text/writer.h"

namespace quorjet {
namespace {

// A run stops after the file that brings its count above this.
constexpr Index kFileLimit = 10000;

constexpr const char* kHeaderLines[] = {
    "/* JavaScript version of QUORBEL file. Created with Quorjet.exe from Velmora (Orrikan). */ ",
    "var VAR = new Array(10); ",
    "function QBVAR(n,v,c,d,e) {this.NAME=n; this.VALUES=v; this.CODES=c; this.DOMAIN=d; "
    "this.ELIMINATION=e; } ",
    "for (i=0;i<10;i++) { VAR[i] = new QBVAR('','','','',''); } ",
    "/***************************************************************/ ",
};

void WriteConsoleLine(Platform& platform, const std::string& text) {
  platform.WriteConsole(text + "\r\n");
}

std::string FaultText(int code) {
  switch (code) {
    case kFileNotFound:
      return "File not found";
    case kInvalidFilename:
      return "Invalid filename";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kFileAccessDenied:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case kDiskFull:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return "I/O error " + Decimal(code);
  }
}

}  // namespace

std::string FailureMessage(const std::string& module, const IoError& error) {
  char spot[16];
  std::snprintf(spot, sizeof spot, "%08X", static_cast<unsigned>(error.operation()));
  std::string text = FaultText(error.code());
  if (text.empty() || text.back() != '.') text += '.';
  return "Exception EInOutError in module " + module + " at " + spot + ".\n" + text + "\r\n";
}

void ConvertFile(Platform& platform, const std::string& name, ConversionState& state, DataPath path) {
  state.LineCounter = 0;
  state.NVar = 0;
  // Cleared too, so that no file's script depends on the file before it.
  state.Keyword.clear();
  state.Argument.clear();
  WriteConsoleLine(platform, "IN: " + name);

  std::unique_ptr<File> table = platform.OpenForReading(name);
  std::unique_ptr<File> script = platform.CreateForWriting(name + ".js", *table);
  LineReader in(*table);
  LineWriter out(*script);
  for (const char* line : kHeaderLines) out.WriteLine(line);
  TranslateHeader(in, out, state);
  TranslateData(in, out, state, path);
  table->Close();
  out.Close();
}

int RunBatch(Platform& platform, DataPath path) {
  try {
    ConversionState state;
    Index file_counter = 0;
    std::unique_ptr<DirectorySearch> search = platform.Search("*.qb");
    std::string name;
    while (file_counter <= kFileLimit && search->Next(&name)) {
      ++file_counter;
      ConvertFile(platform, name, state, path);
    }
    WriteConsoleLine(platform, "Nfiles: " + Decimal(file_counter) + " Press Enter");
    platform.ReadConsoleLine();
    return 0;
  } catch (const IoError& error) {
    try {
      platform.WriteConsole(FailureMessage(platform.ProgramName(), error));
    } catch (const IoError&) {
      // The console itself failed: the exit code is all that is left.
    }
    return 1;
  }
}

}  // namespace quorjet

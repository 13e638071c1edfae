// Writes the benchmark's table files, the same bytes on every run.
//   generate lines  FILE MIB [LENGTH]
//                               CR LF data lines of about 80 bytes, or of
//                               exactly LENGTH bytes
//   generate lf     FILE MIB    the same, header too, with bare LF: one line in all
//   generate many   DIR COUNT   COUNT tables of about 2 KiB
//   generate header FILE ITEMS  20 variables with ITEMS values and codes each
// and the three that make a search of the variables' names slow:
//   generate long_name FILE M    one name of M+2 bytes, an argument of 2M bytes
//                                that holds every prefix of it but no whole one
//   generate quotes FILE LINES   120 names "x", then LINES arguments of 1 MiB
//                                of double quotes
//   generate family DIR COUNT    COUNT tables, each with names of every length
//                                from 1 to 1000 and one argument of 100 KiB
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint32_t state = 12345;

// A small linear congruential generator: the same numbers everywhere.
unsigned Next() {
  state = state * 1103515245u + 12345u;
  return (state >> 8) % 100000;
}

// A short header, its lines ended with `end`.
std::string Header(const char* end) {
  std::string header;
  for (const char* line : {"CHARSET=\"ANSI\";", "DECIMALS=0;", "TITLE=\"Benchmark table\";", "STUB=\"row\";",
                           "HEADING=\"column\";", "DATA="}) {
    header += std::string(line) + end;
  }
  return header;
}

// About 80 bytes of blank-separated numbers.
std::string DataLine() {
  std::string line;
  while (line.size() < 72) line += std::to_string(Next()) + ' ';
  line += std::to_string(Next());
  return line;
}

// Blank-separated numbers of up to five digits, exactly `length` bytes (at
// least two), the last number cut to fit.
std::string DataLine(std::size_t length) {
  std::string line;
  while (line.size() < length) line += std::to_string(Next()) + ' ';
  line.resize(length);
  if (line.back() == ' ') line.back() = '7';
  return line;
}

void Write(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// A table of about `bytes` bytes; data lines of `length` bytes, or of about
// 80 where it is 0.
void Lines(const std::string& path, std::size_t bytes, const char* end, std::size_t length = 0) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::exit(1);
  std::string chunk = Header(end);
  std::size_t written = 0;
  while (written < bytes) {
    chunk += (length == 0 ? DataLine() : DataLine(length)) + end;
    if (chunk.size() >= (1 << 20) || written + chunk.size() >= bytes) {
      std::fwrite(chunk.data(), 1, chunk.size(), file);
      written += chunk.size();
      chunk.clear();
    }
  }
  std::fputs(";", file);
  if (std::fclose(file) != 0) std::exit(1);
}

void Many(const std::string& dir, int count) {
  for (int i = 0; i < count; ++i) {
    std::string table = Header("\r\n");
    while (table.size() < 2000) table += DataLine() + "\r\n";
    table += ";\r\n";
    char name[32];
    std::snprintf(name, sizeof name, "/t%05d.qb", i);
    Write(dir + name, table);
  }
}

void HeaderHeavy(const std::string& path, int items) {
  std::string table = "CHARSET=\"ANSI\";\r\nSTUB=";
  for (int v = 0; v < 10; ++v) table += (v ? ",\"v" : "\"v") + std::to_string(v) + "\"";
  table += ";\r\nHEADING=";
  for (int v = 10; v < 20; ++v) table += (v > 10 ? ",\"v" : "\"v") + std::to_string(v) + "\"";
  table += ";\r\n";
  for (int v = 0; v < 20; ++v) {
    for (const char* keyword : {"VALUES", "CODES"}) {
      table += std::string(keyword) + "(\"v" + std::to_string(v) + "\")=";
      for (int i = 0; i < items; ++i) table += (i ? ",\"" : "\"") + std::to_string(Next()) + "\"";
      table += ";\r\n";
    }
  }
  for (int i = 0; i < 900; ++i) {
    table += "NOTE" + std::to_string(i) + "(\"v" + std::to_string(i % 20) + "\")=\"note number " +
             std::to_string(i) + "\";\r\n";
  }
  table += "DATA=\r\n" + DataLine() + ";\r\n";
  Write(path, table);
}

// One keyword line whose argument is `argument`: the names are searched in it.
std::string ArgumentLine(const std::string& argument) { return "X(" + argument + ")=1;\r\n"; }

void LongName(const std::string& path, std::size_t m) {
  Write(path, "STUB=" + std::string(m, 'a') + "b;\r\n" + ArgumentLine(std::string(2 * m, 'a')) + "DATA=1 2;\r\n");
}

// 21 names from the first STUB line, one from each further line.
void Quotes(const std::string& path, int lines) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::exit(1);
  std::string stub = "STUB=\"x\"";
  for (int i = 1; i < 21; ++i) stub += ",\"x\"";
  stub += ";\r\n";
  for (int i = 0; i < 100; ++i) std::fputs(stub.c_str(), file);
  const std::string line = ArgumentLine(std::string(1 << 20, '"'));
  for (int i = 0; i < lines; ++i) std::fwrite(line.data(), 1, line.size(), file);
  std::fputs("DATA=1 2;\r\n", file);
  if (std::fclose(file) != 0) std::exit(1);
}

// The names "a" to 1000 a's, each on a STUB line without quotes, which
// registers its whole value. They end inside one another: at every byte of
// the argument hundreds of them end at once. The argument never holds the
// longest, so the search reads it to its end.
void Family(const std::string& dir, int count) {
  std::string table;
  for (int length = 1; length <= 1000; ++length) table += "STUB=" + std::string(length, 'a') + "\r\n";
  std::string argument;
  while (argument.size() < (100u << 10)) argument += std::string(999, 'a') + 'b';
  table += ArgumentLine(argument.substr(0, 100u << 10)) + "DATA=1 2;\r\n";
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%05d.qb", i);
    Write(dir + name, table);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[1]) == "lines")) {
    std::fprintf(stderr, "usage: generate lines|lf|many|header|long_name|quotes|family PATH N [LENGTH]\n");
    return 2;
  }
  std::string mode = argv[1];
  std::string path = argv[2];
  long n = std::atol(argv[3]);
  if (mode == "lines") {
    Lines(path, static_cast<std::size_t>(n) << 20, "\r\n", argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0);
  } else if (mode == "lf") {
    Lines(path, static_cast<std::size_t>(n) << 20, "\n");
  } else if (mode == "many") {
    Many(path, static_cast<int>(n));
  } else if (mode == "header") {
    HeaderHeavy(path, static_cast<int>(n));
  } else if (mode == "long_name") {
    LongName(path, static_cast<std::size_t>(n));
  } else if (mode == "quotes") {
    Quotes(path, static_cast<int>(n));
  } else if (mode == "family") {
    Family(path, static_cast<int>(n));
  } else {
    return 2;
  }
  return 0;
}

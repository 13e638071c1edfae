// Shared test fixtures.
#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "data/data.h"
#include "header/header.h"
#include "text/reader.h"
#include "text/writer.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quorjet {

std::size_t MemoryFile::Read(char* buffer, std::size_t capacity) {
  std::size_t size = std::min({capacity, chunk_, content_.size() - pos_});
  std::memcpy(buffer, content_.data() + pos_, size);
  pos_ += size;
  return size;
}

namespace {

std::string TranslateWith(std::string_view table, std::size_t read_chunk, std::size_t reader_buffer,
                          std::size_t writer_buffer, ConversionState* state) {
  MemoryFile input{std::string(table), read_chunk};
  MemoryFile output;
  LineReader in(input, reader_buffer);
  LineWriter out(output, writer_buffer);
  TranslateHeader(in, out, *state);
  TranslateData(in, out, *state);
  out.Close();
  return output.written();
}

}  // namespace

std::string Translate(std::string_view table, ConversionState* state) {
  ConversionState final_state;
  std::string script = TranslateWith(table, static_cast<std::size_t>(-1), LineReader::kDefaultBufferSize,
                                     LineWriter::kDefaultBufferSize, &final_state);
  // Lines that cross buffer edges must come out the same.
  struct Sizes {
    std::size_t chunk, reader, writer;
  };
  for (Sizes sizes : {Sizes{1, 1, 1}, Sizes{5, 3, 7}, Sizes{2, 64, 2}}) {
    ConversionState other;
    EXPECT_EQ(TranslateWith(table, sizes.chunk, sizes.reader, sizes.writer, &other), script)
        << "chunk " << sizes.chunk << ", reader " << sizes.reader << ", writer " << sizes.writer;
  }
  if (state != nullptr) *state = final_state;
  return script;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

TempDir::TempDir() {
  std::random_device random;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  do {
    path_ = base / ("quorjet-test-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, std::string_view content) const {
  std::ofstream file(path_ / name, std::ios::binary);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(file.good()) << name;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream file(path_ / name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name << " is missing";
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

#ifndef _WIN32
RunResult RunQuorjet(const std::filesystem::path& folder, const RunOptions& options) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
  std::vector<std::string> argv_text = {QUORJET_EXE};
  argv_text.insert(argv_text.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // A program that ends before it reads its input must not kill the tests.
  signal(SIGPIPE, SIG_IGN);
  pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    if (chdir(folder.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (options.close_console) close(out_pipe[0]);
  // The input is small enough for the pipe's own buffer.
  const std::string& input = options.input;
  if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0) ADD_FAILURE() << "write to pipe";
  if (!options.keep_input_open) close(in_pipe[1]);

  RunResult result{-1, {}};
  if (!options.close_console) {
    char buffer[65536];
    ssize_t got;
    while ((got = read(out_pipe[0], buffer, sizeof buffer)) > 0) result.console.append(buffer, got);
    close(out_pipe[0]);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (options.keep_input_open) close(in_pipe[1]);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
#endif

}  // namespace quorjet

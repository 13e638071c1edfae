// Files and a whole folder in memory, for runs without a disk. Free of the
// test framework, so that the fuzz targets can use them too.
#ifndef QUORJET_TESTS_MEMORY_PLATFORM_H_
#define QUORJET_TESTS_MEMORY_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace quorjet {

// A file in memory: reads hand out at most `chunk` bytes at a time, writes
// are collected. It maps, as a table on disk does, unless told otherwise.
class MemoryFile : public File {
 public:
  explicit MemoryFile(std::string content = {}, std::size_t chunk = static_cast<std::size_t>(-1))
      : content_(std::move(content)), chunk_(chunk) {}
  std::size_t Read(char* buffer, std::size_t capacity) override;
  // Past the write limit, a write fails as on a full disk.
  void Write(const char* data, std::size_t size) override {
    if (written_.size() + size > write_limit_) throw IoError(IoOperation::kWrite, Fault::kDiskFull);
    written_.append(data, size);
    write_sizes_.push_back(size);
  }
  void Close() override { closed_ = true; }
  std::string_view MapWhole() override { return mappable_ ? std::string_view(content_) : std::string_view(); }
  void set_mappable(bool mappable) { mappable_ = mappable; }
  bool WritesOnAnyThread() const override { return any_thread_; }
  void set_writes_on_any_thread(bool any_thread) { any_thread_ = any_thread; }
  void set_write_limit(std::size_t limit) { write_limit_ = limit; }
  FileIdentity Identity() const override { return {0, reinterpret_cast<std::uintptr_t>(this)}; }

  const std::string& written() const { return written_; }
  // The size of each write, in order.
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }
  bool closed() const { return closed_; }

 private:
  std::string content_;
  std::size_t chunk_;
  bool mappable_ = true;
  bool any_thread_ = false;
  std::size_t write_limit_ = static_cast<std::size_t>(-1);
  std::size_t pos_ = 0;
  std::string written_;
  std::vector<std::size_t> write_sizes_;
  bool closed_ = false;
};

// Table files and scripts in memory, searched in the order given. A name
// that is not a table fails to open with Fault::kFileNotFound; nothing else
// fails. A script takes its place among the scripts whole, at its close.
class MemoryPlatform : public Platform {
 public:
  using Tables = std::vector<std::pair<std::string, std::string>>;
  explicit MemoryPlatform(Tables tables);

  std::unique_ptr<DirectorySearch> Search(const std::string& pattern) override;
  std::unique_ptr<File> OpenForReading(const std::string& name) override;
  std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) override;
  void WriteConsole(std::string_view text) override { console += text; }
  void ReadConsoleLine() override {}
  std::string ProgramName() override { return "quorjet"; }

  // The scripts put in place, by name.
  std::map<std::string, std::string> scripts;
  // Every script's bytes as far as they reached its file, closed or not.
  std::map<std::string, std::string> written;
  std::string console;

 private:
  Tables tables_;
  // Where each table stands in `tables_`: runs of thousands of files open
  // each by name.
  std::map<std::string, std::size_t> index_;
};

}  // namespace quorjet

#endif  // QUORJET_TESTS_MEMORY_PLATFORM_H_

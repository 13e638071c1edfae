// A folder held in memory: for the build that runs in a web page, where
// there is no file system, only the bytes the user handed over, and for the
// tests and fuzz targets, which set how its files read and fail.
#ifndef QUORJET_PLATFORM_PLATFORM_MEMORY_H_
#define QUORJET_PLATFORM_PLATFORM_MEMORY_H_

#include <cstddef>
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
// Nothing fails but a write past the write limit.
class MemoryFile : public File {
 public:
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

  // A file of its own bytes.
  explicit MemoryFile(std::string content = {}, std::size_t chunk = kNoLimit)
      : owned_(std::move(content)), content_(owned_), chunk_(chunk) {}
  // A file that reads `content` where it lies, which must outlive it.
  static std::unique_ptr<MemoryFile> Viewing(std::string_view content);

  std::size_t Read(char* buffer, std::size_t capacity) override;
  // Past the write limit, a write fails as on a full disk.
  void Write(const char* data, std::size_t size) override;
  void Close() override { closed_ = true; }
  std::string_view MapWhole() override { return mappable_ ? content_ : std::string_view(); }
  bool WritesOnAnyThread() const override { return any_thread_; }
  // Known by where its bytes lie, so that a folder knows its own files.
  FileIdentity Identity() const override;

  void set_mappable(bool mappable) { mappable_ = mappable; }
  void set_writes_on_any_thread(bool any_thread) { any_thread_ = any_thread; }
  void set_write_limit(std::size_t limit) { write_limit_ = limit; }

  const std::string& written() const { return written_; }
  // The size of each write, in order.
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }
  bool closed() const { return closed_; }

 private:
  std::string owned_;
  std::string_view content_;
  std::size_t chunk_;
  bool mappable_ = true;
  bool any_thread_ = false;
  std::size_t write_limit_ = kNoLimit;
  std::size_t pos_ = 0;
  std::string written_;
  std::vector<std::size_t> write_sizes_;
  bool closed_ = false;
};

// Files by name, searched in name order; the console is collected and
// standard input is always at its end. A script joins the folder at its
// close. Nothing here fails but opening a name that is not in the folder
// (Fault::kFileNotFound) and creating the script of a table over that very
// table (Fault::kFileAccessDenied).
class MemoryFolder : public Platform {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;

  MemoryFolder() = default;
  explicit MemoryFolder(Files files);

  // Puts a file into the folder, replacing one of the same name. Nothing
  // may be reading the one it replaces.
  void Put(const std::string& name, std::string bytes) { files_[name] = std::move(bytes); }
  // Takes a file's bytes out of the folder; empty when there is none of
  // that name. Nothing may be reading it.
  std::string Take(const std::string& name);
  // Every file in the folder, tables and scripts put in place, by name.
  const std::map<std::string, std::string>& files() const { return files_; }
  // Every script's bytes as far as they reached its file, closed or not.
  const std::map<std::string, std::string>& written() const { return written_; }
  // Everything written to the console so far.
  const std::string& console() const { return console_; }

  std::unique_ptr<DirectorySearch> Search(const std::string& pattern) override;
  std::unique_ptr<File> OpenForReading(const std::string& name) override;
  std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) override;
  void WriteConsole(std::string_view text) override { console_ += text; }
  void ReadConsoleLine() override {}
  std::string ProgramName() override { return "quorjet"; }

 private:
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> written_;
  std::string console_;
};

}  // namespace quorjet

#endif  // QUORJET_PLATFORM_PLATFORM_MEMORY_H_

// The in-memory backend of the platform seam, and its files.
#include "platform/platform_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace quorjet {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The system's wildcard match: `*` any run of bytes, `?` any one byte,
// ASCII letter case ignored.
bool Matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  // Where the last `*` stood and the name position it was last tried at:
  // a mismatch after it lets that star take one byte more.
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

class ListSearch : public DirectorySearch {
 public:
  explicit ListSearch(std::vector<std::string> names) : names_(std::move(names)) {}
  bool Next(std::string* name) override {
    if (next_ == names_.size()) return false;
    *name = names_[next_++];
    return true;
  }

 private:
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

// Collects a script for the folder, as far as its bytes reached the file,
// and puts it in place whole at its close.
class ScriptFile : public File {
 public:
  ScriptFile(std::map<std::string, std::string>& files, std::string& written, std::string name)
      : files_(files), written_(written), name_(std::move(name)) {}
  // Open for writing only: there is nothing to read.
  std::size_t Read(char*, std::size_t) override { return 0; }
  void Write(const char* data, std::size_t size) override { written_.append(data, size); }
  void Close() override { files_[name_] = written_; }
  FileIdentity Identity() const override { return {1, reinterpret_cast<std::uintptr_t>(this)}; }

 private:
  std::map<std::string, std::string>& files_;
  std::string& written_;
  std::string name_;
};

FileIdentity IdentityOf(std::string_view bytes) { return {0, reinterpret_cast<std::uintptr_t>(bytes.data())}; }

}  // namespace

std::unique_ptr<MemoryFile> MemoryFile::Viewing(std::string_view content) {
  auto file = std::make_unique<MemoryFile>();
  file->content_ = content;
  return file;
}

std::size_t MemoryFile::Read(char* buffer, std::size_t capacity) {
  std::size_t size = std::min({capacity, chunk_, content_.size() - pos_});
  std::memcpy(buffer, content_.data() + pos_, size);
  pos_ += size;
  return size;
}

void MemoryFile::Write(const char* data, std::size_t size) {
  if (written_.size() + size > write_limit_) throw IoError(IoOperation::kWrite, Fault::kDiskFull);
  written_.append(data, size);
  write_sizes_.push_back(size);
}

FileIdentity MemoryFile::Identity() const { return IdentityOf(content_); }

MemoryFolder::MemoryFolder(Files files) {
  for (auto& [name, bytes] : files) Put(name, std::move(bytes));
}

std::string MemoryFolder::Take(const std::string& name) {
  auto found = files_.find(name);
  if (found == files_.end()) return {};
  std::string bytes = std::move(found->second);
  files_.erase(found);
  return bytes;
}

std::unique_ptr<DirectorySearch> MemoryFolder::Search(const std::string& pattern) {
  // Taken before the run writes anything, as a search on disk sees the
  // folder when it starts reading it.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files_) {
    if (Matches(pattern, name)) names.push_back(name);
  }
  return std::make_unique<ListSearch>(std::move(names));
}

std::unique_ptr<File> MemoryFolder::OpenForReading(const std::string& name) {
  auto found = files_.find(name);
  if (found == files_.end()) throw IoError(IoOperation::kOpenForReading, Fault::kFileNotFound);
  // The folder keeps the bytes: nothing writes to a table while it is read.
  return MemoryFile::Viewing(found->second);
}

std::unique_ptr<File> MemoryFolder::CreateForWriting(const std::string& name, const File& table) {
  auto found = files_.find(name);
  if (found != files_.end() && IdentityOf(found->second) == table.Identity()) {
    throw IoError(IoOperation::kCreateForWriting, Fault::kFileAccessDenied);
  }
  std::string& written = written_[name];
  written.clear();
  return std::make_unique<ScriptFile>(files_, written, name);
}

}  // namespace quorjet

// The in-memory backend of the platform seam.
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

// Files are known by where their bytes stand in the folder.
FileIdentity IdentityOf(const std::string& bytes) { return {0, reinterpret_cast<std::uintptr_t>(&bytes)}; }

class ReadFile : public File {
 public:
  // The folder keeps the bytes: nothing writes to a table while it is read.
  explicit ReadFile(const std::string& bytes) : bytes_(bytes) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    std::size_t size = std::min(capacity, bytes_.size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, size);
    pos_ += size;
    return size;
  }
  void Write(const char*, std::size_t) override { throw IoError(IoOperation::kWrite, Fault::kFileAccessDenied); }
  void Close() override {}
  // The bytes are in memory already: a long line is not copied.
  std::string_view MapWhole() override { return bytes_; }
  FileIdentity Identity() const override { return IdentityOf(bytes_); }

 private:
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

// Collects a script and puts it into the folder whole at its close.
class WriteFile : public File {
 public:
  WriteFile(std::map<std::string, std::string>& files, std::string name) : files_(files), name_(std::move(name)) {}
  std::size_t Read(char*, std::size_t) override { throw IoError(IoOperation::kRead, Fault::kFileAccessDenied); }
  void Write(const char* data, std::size_t size) override { bytes_.append(data, size); }
  void Close() override { files_[name_] = std::move(bytes_); }
  FileIdentity Identity() const override { return IdentityOf(bytes_); }

 private:
  std::map<std::string, std::string>& files_;
  std::string name_;
  std::string bytes_;
};

}  // namespace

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
  return std::make_unique<ReadFile>(found->second);
}

std::unique_ptr<File> MemoryFolder::CreateForWriting(const std::string& name, const File& table) {
  auto found = files_.find(name);
  if (found != files_.end() && IdentityOf(found->second) == table.Identity()) {
    throw IoError(IoOperation::kCreateForWriting, Fault::kFileAccessDenied);
  }
  return std::make_unique<WriteFile>(files_, name);
}

}  // namespace quorjet

// Files and a folder in memory.
#include "tests/memory_platform.h"

#include <algorithm>
#include <cstring>

namespace quorjet {

std::size_t MemoryFile::Read(char* buffer, std::size_t capacity) {
  std::size_t size = std::min({capacity, chunk_, content_.size() - pos_});
  std::memcpy(buffer, content_.data() + pos_, size);
  pos_ += size;
  return size;
}

namespace {

class MemorySearch : public DirectorySearch {
 public:
  explicit MemorySearch(const MemoryPlatform::Tables& tables) : tables_(tables) {}
  bool Next(std::string* name) override {
    if (next_ == tables_.size()) return false;
    *name = tables_[next_++].first;
    return true;
  }

 private:
  const MemoryPlatform::Tables& tables_;
  std::size_t next_ = 0;
};

// Passes every write on to the platform at once, as a file on disk would
// hold it, and puts the script in place at its close.
class MemoryScript : public File {
 public:
  MemoryScript(MemoryPlatform& platform, std::string name) : platform_(platform), name_(std::move(name)) {}
  // Open for writing only: there is nothing to read.
  std::size_t Read(char*, std::size_t) override { return 0; }
  void Write(const char* data, std::size_t size) override { platform_.written[name_].append(data, size); }
  void Close() override { platform_.scripts[name_] = platform_.written[name_]; }
  FileIdentity Identity() const override { return {1, reinterpret_cast<std::uintptr_t>(this)}; }

 private:
  MemoryPlatform& platform_;
  std::string name_;
};

}  // namespace

MemoryPlatform::MemoryPlatform(Tables tables) : tables_(std::move(tables)) {
  for (std::size_t i = 0; i < tables_.size(); ++i) index_.emplace(tables_[i].first, i);
}

std::unique_ptr<DirectorySearch> MemoryPlatform::Search(const std::string&) {
  return std::make_unique<MemorySearch>(tables_);
}

std::unique_ptr<File> MemoryPlatform::OpenForReading(const std::string& name) {
  auto found = index_.find(name);
  if (found == index_.end()) throw IoError(IoOperation::kOpenForReading, Fault::kFileNotFound);
  return std::make_unique<MemoryFile>(tables_[found->second].second);
}

// Scripts and tables never share a name here, so a script cannot lead to its
// table.
std::unique_ptr<File> MemoryPlatform::CreateForWriting(const std::string& name, const File&) {
  written[name].clear();
  return std::make_unique<MemoryScript>(*this, name);
}

}  // namespace quorjet

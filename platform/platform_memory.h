// A folder held in memory, for the build that runs in a web page: there is
// no file system there, only the bytes the user handed over.
#ifndef QUORJET_PLATFORM_PLATFORM_MEMORY_H_
#define QUORJET_PLATFORM_PLATFORM_MEMORY_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quorjet {

// Files by name, searched in name order; the console is collected and
// standard input is always at its end. A script joins the folder at its
// close. Nothing here fails but opening a name that is not in the folder
// (Fault::kFileNotFound).
class MemoryFolder : public Platform {
 public:
  // Puts a file into the folder, replacing one of the same name.
  void Put(const std::string& name, std::string bytes) { files_[name] = std::move(bytes); }
  // Takes a file's bytes out of the folder; empty when there is none of
  // that name.
  std::string Take(const std::string& name);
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
  std::string console_;
};

}  // namespace quorjet

#endif  // QUORJET_PLATFORM_PLATFORM_MEMORY_H_

// The Node.js backend of the platform seam, for the npm package's command:
// the native program's run, compiled to WebAssembly, in the current folder
// through Node.js's file system. The JavaScript side is platform_node.js;
// every call there answers -1 on failure and leaves the fault to ask for.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "batch/system_errors.h"
#include "platform/platform.h"

// The calls into platform_node.js, which the build puts before the module
// (--pre-js).
EM_JS(int, NodeSearchStart, (const char* pattern, int size), { return nodeSearchStart(pattern, size); });
EM_JS(int, NodeSearchNext, (), { return nodeSearchNext(); });
EM_JS(void, NodeSearchTake, (char* name), { nodeSearchTake(name); });
EM_JS(void, NodeSearchEnd, (), { nodeSearchEnd(); });
EM_JS(int, NodeOpenForReading, (const char* name, int size), { return nodeOpenForReading(name, size); });
EM_JS(int, NodeCreateForWriting, (const char* name, int size, int table),
      { return nodeCreateForWriting(name, size, table); });
EM_JS(int, NodeRead, (int file, char* buffer, int capacity), { return nodeRead(file, buffer, capacity); });
EM_JS(int, NodeWrite, (int file, const char* data, int size), { return nodeWrite(file, data, size); });
EM_JS(int, NodeClose, (int file), { return nodeClose(file); });
EM_JS(int, NodeDiscard, (int file), { return nodeDiscard(file); });
EM_JS(void, NodeRelease, (int file), { nodeRelease(file); });
EM_JS(void, NodeIdentity, (int file, std::uint32_t* words), { nodeIdentity(file, words); });
EM_JS(int, NodeConsoleWrite, (const char* data, int size), { return nodeConsoleWrite(data, size); });
EM_JS(int, NodeConsoleReadLine, (), { return nodeConsoleReadLine(); });
EM_JS(int, NodeFaultName, (char* name, int capacity), { return nodeFaultName(name, capacity); });
EM_JS(int, NodeErrno, (), { return nodeErrno(); });
EM_JS(int, NodeRemovalErrors, (), { return nodeRemovalErrors(); });
EM_JS(void, NodeRemovalError, (int k), { nodeRemovalError(k); });
EM_JS(void, NodeRemovalMessage, (int k, const char* message, int size), { nodeRemovalMessage(k, message, size); });

namespace quorjet {
namespace {

// Node.js takes sizes as numbers; a piece of at most 1 GiB goes at a time.
constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;

int SizeOf(std::size_t size) { return static_cast<int>(size < kMostAtOnce ? size : kMostAtOnce); }

// The failure of the call that just answered -1 (or that
// NodeRemovalError stands for), its kind of fault from the table that the
// native backend shares.
IoError LastError(IoOperation operation) {
  char name[64];
  int size = NodeFaultName(name, sizeof name);
  std::string_view code = size <= static_cast<int>(sizeof name) ? std::string_view(name, static_cast<std::size_t>(size))
                                                                 : std::string_view();
  return IoError(operation, FaultOfSystemError(code), NodeErrno());
}

[[noreturn]] void Fail(IoOperation operation) { throw LastError(operation); }

int Checked(int result, IoOperation operation) {
  if (result < 0) Fail(operation);
  return result;
}

class NodeFile : public File {
 public:
  explicit NodeFile(int handle) : handle_(handle) {}
  ~NodeFile() override { NodeRelease(handle_); }

  std::size_t Read(char* buffer, std::size_t capacity) override {
    return static_cast<std::size_t>(Checked(NodeRead(handle_, buffer, SizeOf(capacity)), IoOperation::kRead));
  }

  void Write(const char* data, std::size_t size) override {
    for (std::size_t done = 0; done < size; done += kMostAtOnce) {
      Checked(NodeWrite(handle_, data + done, SizeOf(size - done)), IoOperation::kWrite);
    }
  }

  void Close() override { Checked(NodeClose(handle_), IoOperation::kClose); }

  void Discard() override { Checked(NodeDiscard(handle_), IoOperation::kRemove); }

  FileIdentity Identity() const override {
    std::uint32_t words[4];
    NodeIdentity(handle_, words);
    return {words[0] | std::uint64_t{words[1]} << 32, words[2] | std::uint64_t{words[3]} << 32};
  }

  int handle() const { return handle_; }

 private:
  int handle_;
};

class NodeSearch : public DirectorySearch {
 public:
  ~NodeSearch() override { NodeSearchEnd(); }

  bool Next(std::string* name) override {
    int size = NodeSearchNext();
    if (size == -2) return false;
    Checked(size, IoOperation::kSearch);
    name->resize(static_cast<std::size_t>(size));
    NodeSearchTake(name->data());
    return true;
  }
};

class NodePlatform : public Platform {
 public:
  std::unique_ptr<DirectorySearch> Search(const std::string& pattern) override {
    Checked(NodeSearchStart(pattern.data(), SizeOf(pattern.size())), IoOperation::kSearch);
    return std::make_unique<NodeSearch>();
  }

  std::unique_ptr<File> OpenForReading(const std::string& name) override {
    int handle = Checked(NodeOpenForReading(name.data(), SizeOf(name.size())), IoOperation::kOpenForReading);
    return std::make_unique<NodeFile>(handle);
  }

  std::unique_ptr<File> CreateForWriting(const std::string& name, const File& table) override {
    int table_handle = static_cast<const NodeFile&>(table).handle();
    int handle =
        Checked(NodeCreateForWriting(name.data(), SizeOf(name.size()), table_handle), IoOperation::kCreateForWriting);
    return std::make_unique<NodeFile>(handle);
  }

  void WriteConsole(std::string_view text) override {
    Checked(NodeConsoleWrite(text.data(), SizeOf(text.size())), IoOperation::kConsoleWrite);
  }

  void ReadConsoleLine() override { Checked(NodeConsoleReadLine(), IoOperation::kConsoleRead); }

  // The messages that the command's main thread writes where removing the
  // new file at a signal fails.
  void SetFailureWording(std::function<std::string(const IoError&)> wording) override {
    for (int k = 0, count = NodeRemovalErrors(); k < count; ++k) {
      NodeRemovalError(k);
      std::string message = wording(LastError(IoOperation::kRemove));
      NodeRemovalMessage(k, message.data(), SizeOf(message.size()));
    }
  }

  // The command's name, as the package installs it.
  std::string ProgramName() override { return "quorjet"; }
};

}  // namespace

Platform& SystemPlatform() {
  static NodePlatform platform;
  return platform;
}

}  // namespace quorjet

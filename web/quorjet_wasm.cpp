// The converter for web pages and Node.js: a table file's bytes in, its
// script out, made by the very run the program makes in a folder that holds
// only that table; whole, or piece by piece for a table of any size.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "data/data_paths.h"
#include "platform/platform_memory.h"

namespace {

using emscripten::val;

// A Uint8Array's bytes, copied in one call: embind's own conversion to a
// string takes them one at a time.
std::string FromArray(const val& array) {
  std::string bytes(array["length"].as<std::size_t>(), '\0');
  val(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<unsigned char*>(bytes.data())))
      .call<void>("set", array);
  return bytes;
}

// The files below are known by where they stand in memory.
quorjet::FileIdentity IdentityOf(const quorjet::File* file) { return {0, reinterpret_cast<std::uintptr_t>(file)}; }

// The table file, read through `read(size)`, which gives the next bytes,
// at most `size` of them, as a Uint8Array, and an empty one at the end.
class PieceReadFile : public quorjet::File {
 public:
  explicit PieceReadFile(val read) : read_(std::move(read)) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    val piece = read_(capacity);
    std::size_t size = piece["length"].as<std::size_t>();
    if (size > capacity) size = capacity;
    val(emscripten::typed_memory_view(size, reinterpret_cast<unsigned char*>(buffer)))
        .call<void>("set", piece.call<val>("subarray", 0, size));
    return size;
  }
  void Write(const char*, std::size_t) override {
    throw quorjet::IoError(quorjet::IoOperation::kWrite, quorjet::Fault::kFileAccessDenied);
  }
  void Close() override {}
  quorjet::FileIdentity Identity() const override { return IdentityOf(this); }

 private:
  val read_;
};

// The script, each piece handed to `write(bytes)`: a view of the converter's
// memory, valid only during the call, which the callee copies.
class PieceWriteFile : public quorjet::File {
 public:
  explicit PieceWriteFile(val write) : write_(std::move(write)) {}
  std::size_t Read(char*, std::size_t) override {
    throw quorjet::IoError(quorjet::IoOperation::kRead, quorjet::Fault::kFileAccessDenied);
  }
  void Write(const char* data, std::size_t size) override {
    write_(val(emscripten::typed_memory_view(size, reinterpret_cast<const unsigned char*>(data))));
  }
  void Close() override {}
  quorjet::FileIdentity Identity() const override { return IdentityOf(this); }

 private:
  val write_;
};

// A script's bytes in a Uint8Array outside the converter's memory, and how
// many of them are written.
struct ScriptBytes {
  val array;
  std::size_t size = 0;

  val Script() const { return array.call<val>("subarray", 0, size); }
};

// The script, written straight into a ScriptBytes whose array has room for
// the bytes a table is expected to give: one copy of each byte, none of the
// whole unless it outgrows the room.
class ScriptArray : public quorjet::File {
 public:
  explicit ScriptArray(ScriptBytes& bytes) : bytes_(bytes) {}
  std::size_t Read(char*, std::size_t) override {
    throw quorjet::IoError(quorjet::IoOperation::kRead, quorjet::Fault::kFileAccessDenied);
  }
  void Write(const char* data, std::size_t size) override {
    std::size_t room = bytes_.array["length"].as<std::size_t>();
    if (size > room - bytes_.size) {
      val grown = val::global("Uint8Array").new_(std::max(2 * room, bytes_.size + size));
      grown.call<void>("set", bytes_.Script());
      bytes_.array = grown;
    }
    bytes_.array.call<void>(
        "set", val(emscripten::typed_memory_view(size, reinterpret_cast<const unsigned char*>(data))), bytes_.size);
    bytes_.size += size;
  }
  void Close() override {}
  quorjet::FileIdentity Identity() const override { return IdentityOf(this); }

 private:
  ScriptBytes& bytes_;
};

// A folder in memory whose table `name`, when `read` is given, is read
// through it rather than from the folder, and whose script goes to the
// file that `script` makes; every other name is as in the folder.
class OneTableFolder : public quorjet::MemoryFolder {
 public:
  OneTableFolder(std::string name, val read, std::function<std::unique_ptr<quorjet::File>()> script)
      : name_(std::move(name)), read_(std::move(read)), script_(std::move(script)) {}
  std::unique_ptr<quorjet::File> OpenForReading(const std::string& name) override {
    if (name != name_ || read_.isUndefined()) return MemoryFolder::OpenForReading(name);
    return std::make_unique<PieceReadFile>(read_);
  }
  std::unique_ptr<quorjet::File> CreateForWriting(const std::string& name, const quorjet::File& table) override {
    if (name != name_ + ".js") return MemoryFolder::CreateForWriting(name, table);
    return script_();
  }

 private:
  std::string name_;
  val read_;
  std::function<std::unique_ptr<quorjet::File>()> script_;
};


// Runs the program (`run`, a RunBatch) in a folder holding `bytes` (a
// Uint8Array) as the file `name`. Returns {script: Uint8Array, console:
// string, exitCode: number}; the script is empty when `name` is no table
// file's name, as the run then converts nothing.
val ConvertWith(const val& bytes, const std::string& name, const std::function<int(quorjet::Platform&)>& run) {
  std::string table = FromArray(bytes);
  // A script is about as long as its table: a comma for a blank, a line
  // end for a line end, and the preamble.
  ScriptBytes script{val::global("Uint8Array").new_(table.size() + table.size() / 8 + 4096)};
  OneTableFolder folder(name, val::undefined(), [&script] { return std::make_unique<ScriptArray>(script); });
  folder.Put(name, std::move(table));
  int exit_code = run(folder);
  val result = val::object();
  result.set("script", script.Script());
  result.set("console", folder.console());
  result.set("exitCode", exit_code);
  return result;
}

val Convert(const val& bytes, const std::string& name) {
  return ConvertWith(bytes, name, [](quorjet::Platform& folder) { return quorjet::RunBatch(folder); });
}

// The names of the data block's versions that this build runs, the plain
// one first, for the tests that hold each against it.
val DataPaths() {
  val names = val::array();
  for (quorjet::DataPath path : quorjet::kDataPaths) {
    if (quorjet::CanRun(path)) names.call<void>("push", std::string(quorjet::DataPathName(path)));
  }
  return names;
}

// The same with the version of the data block that `path` names; a name
// this build does not run throws.
val ConvertWithDataPath(const val& bytes, const std::string& name, const std::string& path) {
  for (quorjet::DataPath known : quorjet::kDataPaths) {
    if (path == quorjet::DataPathName(known) && quorjet::CanRun(known)) {
      return ConvertWith(bytes, name, [known](quorjet::Platform& folder) { return quorjet::RunBatch(folder, known); });
    }
  }
  val::global("Error").new_(std::string("no such data block version: ") + path).throw_();
  return val::undefined();
}

// Converts the table `name` piece by piece: its bytes through `read`, its
// script through `write`, no more than a few MiB of either held at a time.
// Returns {console: string, exitCode: number}.
val ConvertPieces(val read, val write, const std::string& name) {
  OneTableFolder folder(name, std::move(read), [&write] { return std::make_unique<PieceWriteFile>(write); });
  // Found by the search, as the file on a disk would be.
  folder.Put(name, {});
  int exit_code = quorjet::RunBatch(folder);
  val result = val::object();
  result.set("console", folder.console());
  result.set("exitCode", exit_code);
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(quorjet) {
  emscripten::function("convert", &Convert);
  emscripten::function("convertPieces", &ConvertPieces);
  emscripten::function("dataPaths", &DataPaths);
  emscripten::function("convertWithDataPath", &ConvertWithDataPath);
}

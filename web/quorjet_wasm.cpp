// The converter for web pages and Node.js: a table file's bytes in, its
// script out, made by the very run the program makes in a folder that holds
// only that table.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>

#include "batch/batch.h"
#include "platform/platform_memory.h"

namespace {

using emscripten::val;

// Runs the program in a folder holding `bytes` as the file `name`. Returns
// {script: Uint8Array, console: string, exitCode: number}; the script is
// empty when `name` is no table file's name, as the run then converts
// nothing.
val Convert(const std::string& bytes, const std::string& name) {
  quorjet::MemoryFolder folder;
  folder.Put(name, bytes);
  int exit_code = quorjet::RunBatch(folder);
  std::string script = folder.Take(name + ".js");
  val result = val::object();
  // The view points into `script`: the new array copies it before it goes.
  result.set("script", val::global("Uint8Array")
                           .new_(emscripten::typed_memory_view(script.size(),
                                                               reinterpret_cast<const unsigned char*>(script.data()))));
  result.set("console", folder.console());
  result.set("exitCode", exit_code);
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(quorjet) { emscripten::function("convert", &Convert); }

// Fuzz target: the search of all registered names at once against the
// plain search of one name after another, with names added, dropped and
// searched for in the order the input gives.
//
// Input layout: records, each ended by a LF byte. A record that starts with
// "+" adds the rest as a name; one that starts with "-" keeps as many names
// as the rest has bytes; any other is a text to search in.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "header/name_search.h"

namespace quorjet {
namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

Index PlainSearch(const std::vector<std::string>& names, std::string_view text) {
  for (Index i = static_cast<Index>(names.size()) - 1; i >= 0; --i) {
    if (PositionOf(names[static_cast<std::size_t>(i)], text) > 0) return i;
  }
  return -1;
}

}  // namespace
}  // namespace quorjet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorjet;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  NameSearch search;
  std::vector<std::string> names;
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    std::string_view record = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!record.empty() && record.front() == '+') {
      names.emplace_back(record.substr(1));
      search.Add(record.substr(1));
    } else if (!record.empty() && record.front() == '-') {
      if (record.size() - 1 < names.size()) names.resize(record.size() - 1);
      search.KeepFirst(static_cast<Index>(record.size() - 1));
    } else {
      Check(search.HighestIn(record) == PlainSearch(names, record), "the same name as the plain search");
    }
  }
  return 0;
}

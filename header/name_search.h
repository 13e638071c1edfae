// The variable registry's names, searched all at once: the highest-numbered
// name that occurs in a keyword line's argument, found in one reading of the
// argument however many names there are and however they overlap.
#ifndef QUORJET_HEADER_NAME_SEARCH_H_
#define QUORJET_HEADER_NAME_SEARCH_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace quorjet {

// An Aho-Corasick automaton over the names numbered `first` to `end` - 1 of
// a list: its states are the prefixes of the names, and reading a text moves
// it to the longest prefix that ends where the reading stands. Each state
// knows the highest number of all the names that end there, its own and
// those that are suffixes of it, so a search takes constant time a byte,
// however many names end at once. Building it takes time linear in the
// bytes of its names.
class NameAutomaton {
 public:
  // Throws std::bad_alloc when the names hold more bytes than its states can
  // be numbered with (2 GiB, far past the memory that would take).
  NameAutomaton(const std::vector<std::string>& names, Index first, Index end);

  Index first() const { return first_; }
  Index end() const { return end_; }
  // The cost of building it: one for each name and each byte of a name.
  Index weight() const { return weight_; }

  // The highest number of its names that occurs in `text`, -1 when none
  // does. An empty name never occurs.
  Index HighestIn(std::string_view text) const;

 private:
  using State = std::uint32_t;
  struct Passing;
  struct Buckets;

  void BuildTrie(const std::vector<std::string>& names);
  const Passing* Branch(State state, const Passing* begin, const Passing* stop, Buckets& buckets,
                        std::vector<Passing>& next);
  void SpreadOverChildren(const Passing* begin, const Passing* end, Buckets& buckets, std::vector<Passing>& next);
  void LinkFailures();
  State AddState(unsigned char label);
  // The child of `state` by `byte`; 0 (the root, nobody's child) when none.
  State Child(State state, unsigned char byte) const;
  // Where the automaton goes from `state` on reading `byte`.
  State Next(State state, unsigned char byte) const;

  Index first_;
  Index end_;
  Index weight_ = 0;
  // The states in breadth-first order, the root 0: the children of state s
  // are the states first_child_[s] to first_child_[s + 1] - 1, in increasing
  // order of label_, the byte that leads to each.
  std::vector<State> first_child_;
  std::vector<unsigned char> label_;
  // The state of the longest proper suffix that is a state too.
  std::vector<State> fail_;
  // The highest number, counted from first_, of a name that ends at the
  // state; -1 for none.
  std::vector<std::int32_t> best_;
  // The root's moves, looked up directly: most bytes of a text start nothing.
  std::array<State, 256> root_next_{};
  // The highest number of a name that can occur at all: a search that finds
  // it reads no further.
  std::int32_t top_ = -1;
};

// The names in the order of their numbers, with automata over consecutive
// runs of them, the newest run last. The names added since the last search
// go into an automaton at the next search, together with the newest
// automata that weigh less than twice what joins them, or whose rebuilding
// costs no more than reading the text searched. So a name is built in again
// only when its automaton grows by half, or for the price of the text: in
// all, building costs at most the names' weight times log1.5 of their
// number, plus the texts' lengths. Each automaton weighs at least twice the
// next, and a search reads the text once an automaton: once when the text
// outweighs the names, and never more than log2(3 * names' weight / text's
// length) + 1 times.
class NameSearch {
 public:
  // Adds `name`, numbered one past the last name (0 for the first).
  void Add(std::string_view name);
  // Drops every name numbered `count` or more.
  void KeepFirst(Index count);
  // The highest number of a name that occurs in `text`, -1 when none does.
  // An empty name never occurs, and nothing occurs in an empty text. Builds
  // the automata that the names added since the last search need first.
  Index HighestIn(std::string_view text);

 private:
  void Build(Index text_length);

  std::vector<std::string> names_;
  // Over the names from 0 on; the names after the last automaton's wait
  // for the next search.
  std::vector<NameAutomaton> automata_;
};

}  // namespace quorjet

#endif  // QUORJET_HEADER_NAME_SEARCH_H_

// The search of all registered names at once: Aho-Corasick automata, built
// level by level, over consecutive runs of the names.
#include "header/name_search.h"

#include <algorithm>
#include <limits>
#include <new>

namespace quorjet {

// A name that runs through `state` at the level being built: `rest` is
// what follows that state's prefix, and `name` is counted from first_.
struct NameAutomaton::Passing {
  std::string_view rest;
  State state;
  std::int32_t name;
};

// What one state's names need while they are spread over its children:
// how many go on with each byte, and where each byte's child and names go.
struct NameAutomaton::Buckets {
  std::array<std::size_t, 256> count{};
  std::array<std::size_t, 256> place{};
  std::array<State, 256> child{};
  std::vector<unsigned char> bytes;
};

NameAutomaton::NameAutomaton(const std::vector<std::string>& names, Index first, Index end)
    : first_(first), end_(end) {
  std::size_t longest = 0;
  for (Index i = first; i < end; ++i) {
    std::size_t length = names[static_cast<std::size_t>(i)].size();
    weight_ += static_cast<Index>(length) + 1;
    longest = std::max(longest, length);
  }
  // The weight bounds the number of states and of names alike.
  if (weight_ > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  // There are at least as many states as the longest name has prefixes, and
  // a single long name has just those.
  label_.reserve(longest + 1);
  best_.reserve(longest + 1);
  first_child_.reserve(longest + 2);
  BuildTrie(names);
  for (State child = first_child_[0]; child < first_child_[1]; ++child) root_next_[label_[child]] = child;
  LinkFailures();
}

NameAutomaton::State NameAutomaton::AddState(unsigned char label) {
  label_.push_back(label);
  best_.push_back(-1);
  return static_cast<State>(label_.size() - 1);
}

// One level of the trie at a time: the names that pass through a state of
// this level are spread over its children, so that the states come out in
// breadth-first order with each state's children side by side.
void NameAutomaton::BuildTrie(const std::vector<std::string>& names) {
  std::vector<Passing> level;
  std::vector<Passing> next;
  for (Index i = first_; i < end_; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i)];
    if (!name.empty()) level.push_back({name, 0, static_cast<std::int32_t>(i - first_)});
  }
  Buckets buckets;
  State level_begin = AddState(0);
  while (!level.empty()) {
    const State level_end = static_cast<State>(label_.size());
    next.clear();
    const Passing* group = level.data();
    const Passing* const level_stop = level.data() + level.size();
    for (State state = level_begin; state < level_end; ++state) {
      first_child_.push_back(static_cast<State>(label_.size()));
      group = Branch(state, group, level_stop, buckets, next);
    }
    level_begin = level_end;
    level.swap(next);
  }
  // The states of the last level have no children.
  first_child_.resize(label_.size() + 1, static_cast<State>(label_.size()));
}

// The names of `state`, the first ones from `begin` on: those that end here
// are the state's own; the others go on to a child for their next byte.
// Returns the end of the state's names. Takes time linear in the number of
// names and of children (at most 256).
const NameAutomaton::Passing* NameAutomaton::Branch(State state, const Passing* begin, const Passing* stop,
                                                    Buckets& buckets, std::vector<Passing>& next) {
  const Passing* going_on = nullptr;
  bool one_byte = true;
  const Passing* p = begin;
  for (; p != stop && p->state == state; ++p) {
    if (p->rest.empty()) {
      best_[p->state] = std::max(best_[p->state], p->name);
      top_ = std::max(top_, p->name);
    } else if (going_on == nullptr) {
      going_on = p;
    } else if (p->rest.front() != going_on->rest.front()) {
      one_byte = false;
    }
  }
  const Passing* const end = p;
  if (going_on == nullptr) return end;
  if (!one_byte) {
    SpreadOverChildren(begin, end, buckets, next);
    return end;
  }
  // Most states have one child: the rest of a long name is a chain of them,
  // and so is a prefix that names share.
  const State child = AddState(static_cast<unsigned char>(going_on->rest.front()));
  for (p = going_on; p != end; ++p) {
    if (!p->rest.empty()) next.push_back({p->rest.substr(1), child, p->name});
  }
  return end;
}

// The names of a state with several children that go on past it, counted
// out to the children in increasing order of their bytes.
void NameAutomaton::SpreadOverChildren(const Passing* begin, const Passing* end, Buckets& buckets,
                                       std::vector<Passing>& next) {
  auto byte_of = [](const Passing& passing) { return static_cast<unsigned char>(passing.rest.front()); };
  buckets.bytes.clear();
  for (const Passing* p = begin; p != end; ++p) {
    if (!p->rest.empty() && buckets.count[byte_of(*p)]++ == 0) buckets.bytes.push_back(byte_of(*p));
  }
  std::sort(buckets.bytes.begin(), buckets.bytes.end());
  for (unsigned char byte : buckets.bytes) {
    buckets.child[byte] = AddState(byte);
    buckets.place[byte] = next.size();
    next.resize(next.size() + buckets.count[byte]);
    buckets.count[byte] = 0;
  }
  for (const Passing* p = begin; p != end; ++p) {
    if (!p->rest.empty()) next[buckets.place[byte_of(*p)]++] = {p->rest.substr(1), buckets.child[byte_of(*p)], p->name};
  }
}

// In breadth-first order every state's suffix comes before the state, with
// its best already final; the root's children have the root, which ends no
// name. Linear in the bytes of the names: along each name the suffix grows
// by at most one byte a step, and each step back shortens it.
void NameAutomaton::LinkFailures() {
  fail_.assign(label_.size(), 0);
  for (State parent = 1; parent < label_.size(); ++parent) {
    for (State child = first_child_[parent]; child < first_child_[parent + 1]; ++child) {
      fail_[child] = Next(fail_[parent], label_[child]);
      best_[child] = std::max(best_[child], best_[fail_[child]]);
    }
  }
}

NameAutomaton::State NameAutomaton::Child(State state, unsigned char byte) const {
  auto begin = label_.begin() + first_child_[state];
  auto end = label_.begin() + first_child_[state + 1];
  auto found = std::lower_bound(begin, end, byte);
  return found != end && *found == byte ? static_cast<State>(found - label_.begin()) : 0;
}

NameAutomaton::State NameAutomaton::Next(State state, unsigned char byte) const {
  for (;;) {
    if (state == 0) return root_next_[byte];
    if (State child = Child(state, byte)) return child;
    state = fail_[state];
  }
}

Index NameAutomaton::HighestIn(std::string_view text) const {
  State state = 0;
  std::int32_t best = -1;
  for (char c : text) {
    state = Next(state, static_cast<unsigned char>(c));
    if (best_[state] > best) {
      best = best_[state];
      if (best == top_) break;
    }
  }
  return best < 0 ? -1 : first_ + best;
}

void NameSearch::Add(std::string_view name) { names_.emplace_back(name); }

void NameSearch::KeepFirst(Index count) {
  if (count >= static_cast<Index>(names_.size())) return;
  names_.resize(static_cast<std::size_t>(std::max<Index>(count, 0)));
  // The names of a dropped automaton that stay are built anew at the next
  // search.
  while (!automata_.empty() && automata_.back().end() > count) automata_.pop_back();
}

// One new automaton over the names added since the last search and the
// newest automata that are lighter than twice what joins them, or whose
// rebuilding costs no more than reading the text. Nothing is built when no
// name waits and no two automata join.
void NameSearch::Build(Index text_length) {
  const Index size = static_cast<Index>(names_.size());
  std::size_t kept = automata_.size();
  Index first = kept == 0 ? 0 : automata_.back().end();
  const bool waiting = first < size;
  Index weight = 0;
  for (Index i = first; i < size; ++i) weight += Length(names_[static_cast<std::size_t>(i)]) + 1;
  while (kept > 0) {
    const NameAutomaton& newest = automata_[kept - 1];
    if (2 * weight <= newest.weight() && weight + newest.weight() > text_length) break;
    weight += newest.weight();
    first = newest.first();
    --kept;
  }
  if (!waiting && automata_.size() - kept < 2) return;
  automata_.erase(automata_.begin() + static_cast<std::ptrdiff_t>(kept), automata_.end());
  automata_.emplace_back(names_, first, size);
}

Index NameSearch::HighestIn(std::string_view text) {
  if (text.empty()) return -1;
  Build(Length(text));
  // The newer automata hold the higher numbers: the first to find a name
  // has found the highest.
  for (auto automaton = automata_.rbegin(); automaton != automata_.rend(); ++automaton) {
    Index found = automaton->HighestIn(text);
    if (found >= 0) return found;
  }
  return -1;
}

}  // namespace quorjet

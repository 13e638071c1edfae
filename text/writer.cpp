// The slow paths of the buffered writer.
#include "text/writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "text/line_buffer.h"

namespace quorjet {

// Writes one block at a time from a buffer of its own, which it takes from
// the writer in exchange for the buffer it last wrote.
class LineWriter::Background {
 public:
  explicit Background(File& file) : thread_([this, &file] { Run(file); }) {}
  ~Background() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    std::free(spare_);
  }

  // Waits until the last block is written; throws its failure.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == 0; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

  // After Wait: takes the first `size` bytes of `buffer`, of `used`, to be
  // written, and gives back in `buffer` the one written last, which then
  // begins with the bytes after those.
  void Write(char*& buffer, std::size_t& capacity, std::size_t size, std::size_t used, std::size_t block) {
    std::size_t rest = used - size;
    Reserve(spare_, spare_capacity_, 0, std::max(rest, block));
    std::memcpy(spare_, buffer + size, rest);
    std::swap(buffer, spare_);
    std::swap(capacity, spare_capacity_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = size;
    }
    changed_.notify_all();
  }

 private:
  void Run(File& file) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || pending_ != 0; });
      if (stop_) return;
      const char* block = spare_;
      std::size_t size = pending_;
      std::exception_ptr failure;
      lock.unlock();
      try {
        file.Write(block, size);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) failure_ = failure;
      pending_ = 0;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  // The size of the block in spare_ that is being written, 0 when none is.
  std::size_t pending_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
  char* spare_ = nullptr;
  std::size_t spare_capacity_ = 0;
  std::thread thread_;
};

LineWriter::LineWriter(File& file, std::size_t block_size)
    : file_(file), block_(block_size == 0 ? 1 : block_size) {
  Reserve(buffer_, capacity_, 0, block_);
}

LineWriter::~LineWriter() {
  background_.reset();
  std::free(buffer_);
}

LineWriter::Lease LineWriter::LeaseRoom(std::size_t size) {
  Reserve(buffer_, capacity_, held_, size);
  return {buffer_ + held_ - open_, open_};
}

void LineWriter::PassOn(std::size_t size) {
  if (size == 0) return;
  if (background_ == nullptr && !alone_) {
    // A system that cannot start the thread leaves the writing here.
    try {
      if (file_.WritesOnAnyThread() && std::thread::hardware_concurrency() > 1) {
        background_ = std::make_unique<Background>(file_);
      }
    } catch (const std::system_error&) {
    }
    alone_ = background_ == nullptr;
  }
  if (background_ == nullptr) {
    file_.Write(buffer_, size);
    held_ -= size;
    std::memmove(buffer_, buffer_ + size, held_);
    return;
  }
  background_->Wait();
  background_->Write(buffer_, capacity_, size, held_, block_);
  held_ -= size;
}

void LineWriter::Drain() {
  if (background_ != nullptr) background_->Wait();
}

void LineWriter::Commit(std::size_t size, std::size_t final) {
  std::size_t start = held_ - open_;
  held_ = start + size;
  open_ = size - final;
  PassOn((start + final) / block_ * block_);
}

void LineWriter::WriteLarge(std::string_view text) {
  std::size_t room = block_ - held_;
  std::memcpy(buffer_ + held_, text.data(), room);
  held_ = block_;
  PassOn(block_);
  text.remove_prefix(room);
  std::size_t whole = text.size() / block_ * block_;
  if (whole > 0) {
    Drain();
    file_.Write(text.data(), whole);
  }
  text.remove_prefix(whole);
  if (!text.empty()) std::memcpy(buffer_, text.data(), text.size());
  held_ = text.size();
}

void LineWriter::WriteReplacing(std::string_view text, char from, char to) {
  assert(open_ == 0 && "a commit left bytes open before this write");
  while (!text.empty()) {
    std::size_t size = std::min(text.size(), block_ - held_);
    char* target = buffer_ + held_;
    for (std::size_t i = 0; i < size; ++i) target[i] = text[i] == from ? to : text[i];
    held_ += size;
    text.remove_prefix(size);
    if (held_ == block_) PassOn(block_);
  }
}

void ReplaceWithComma(LineWriter& out, std::string_view s, char separator) {
  std::size_t nul = s.find('\0');
  out.WriteReplacing(s.substr(0, nul), separator, ',');
  if (nul != std::string_view::npos) out.WriteText(s.substr(nul));
}

void LineWriter::Close() {
  // Open bytes would go out as they stand, unfinished.
  assert(open_ == 0 && "a commit left bytes open before the close");
  // The remainder, the one write that may end off a block's edge.
  Drain();
  background_.reset();
  std::size_t size = held_;
  held_ = 0;
  if (size > 0) file_.Write(buffer_, size);
  file_.Close();
}

}  // namespace quorjet

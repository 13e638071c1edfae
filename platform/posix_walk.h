// A name followed to what it leads to one component at a time, from a
// folder held open, so that every decision is taken on what was opened and
// nobody can swap a link or a folder in between: the POSIX backend's path
// resolution.
#ifndef QUORJET_PLATFORM_POSIX_WALK_H_
#define QUORJET_PLATFORM_POSIX_WALK_H_

#include <sys/stat.h>

#include <string>

#include "platform/platform.h"

namespace quorjet::posix {

// Where a name leads: the folder that holds the last component (the start
// folder itself, or a descriptor of the walk's own, closed with this) and
// that component, which is no symbolic link.
class Walked {
 public:
  Walked(int folder, bool owns_folder) : folder_(folder), owns_folder_(owns_folder) {}
  ~Walked();
  Walked(Walked&& other) noexcept;
  Walked(const Walked&) = delete;
  Walked& operator=(const Walked&) = delete;
  Walked& operator=(Walked&&) = delete;

  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // False where nothing stands under the name.
  bool exists() const { return exists_; }
  // What stands there, when it exists.
  const struct stat& info() const { return info_; }
  // True where at least one link was followed on the way.
  bool through_link() const { return through_link_; }

 private:
  friend Walked Walk(int start, const std::string& path, IoOperation operation);

  int folder_;
  bool owns_folder_;
  std::string name_;
  bool exists_ = false;
  struct stat info_ {};
  bool through_link_ = false;
};

// Follows `path` from the folder `start`. A symbolic link, at any step, is
// followed only where it belongs to the user running the program or to
// root, so that no other user can lead the run anywhere, and through at
// most 40 links, as the system itself follows them. Throws IoError for
// `operation`: "File access denied" for another user's link, the system's
// own fault where a step fails (a folder on the way that is missing or no
// folder is "File not found").
Walked Walk(int start, const std::string& path, IoOperation operation);

}  // namespace quorjet::posix

#endif  // QUORJET_PLATFORM_POSIX_WALK_H_

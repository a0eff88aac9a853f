/*
 * Writes a site's files into its output folder and keeps a marker there that lists them. Files go
 * through write_site_file_by, which opens the target folder, writes a temporary, renames it and
 * notes the path in written_files, a list threads share under written_lock. take_written drains
 * that list for one folder; write_marker stores paths as encoded lines, which files_of_site
 * decodes on a later run and remove_from_site can then act on. Once the folder is open, work is
 * relative to its descriptor `top`, which stays the caller's to close.
 */
#include "page/site_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

#include "page/temp_files.h"

namespace page {
namespace {

// read_marker compares this whole text and files_of_site starts parsing right after it, so it has
// to end with a line end. Any change to it makes folders with the earlier text count as Other,
// with no files listed.
constexpr std::string_view marker_header =
    "leafpress-page site: a later run of leafpress-page replaces and removes the files listed here, and no "
    "other.\n";

std::string_view dir_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A line of the marker: a site path with "%", line ends and other controls
// as %XX, so that any name fits on one line.
std::string encoded(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, pass unchanged instead of comparing
    // below 0x20 where char is signed. "100%.rs" becomes "100%25.rs", and a line end becomes
    // "%0A".
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || u == '%') {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes encoded; `path` is of use only when the result is true. The final checks run on the
// decoded text, so "%2E%2E/x" turns into "../x" and is refused. A NUL is refused because the path
// later goes to C calls, which would stop at it.
bool decoded(std::string_view line, std::string& path) {
  path.clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      path += line[i];
      continue;
    }
    if (i + 2 >= line.size()) return false;
    const int high = hex_value(line[i + 1]), low = hex_value(line[i + 2]);
    if (high < 0 || low < 0) return false;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return inside_site(path) && path.find('\0') == std::string::npos;
}

bool read_all(int fd, std::string& text) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// True only for a regular file that begins with the header; a symbolic link under the marker's
// name fails to open because of O_NOFOLLOW.
bool read_marker(int top, std::string& text) {
  const int fd = openat(top, std::string(marker_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_all(fd, text);
  close(fd);
  return ok && std::string_view(text).starts_with(marker_header);
}

void sweep_below(int dir) {
  // closedir closes the descriptor it was given, while `dir` is still needed below and belongs to
  // the caller, so the listing runs on a duplicate.
  const int listing = dup(dir);
  if (listing < 0) return;
  DIR* d = fdopendir(listing);
  if (d == nullptr) {
    close(listing);
    return;
  }
  std::vector<std::string> temporaries, folders;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    // Some file systems give no type in the entry. A symbolic link ends up as neither folder nor
    // file, so it is neither entered nor removed.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      folders.emplace_back(name);
    } else if (type == DT_REG && is_temporary_name(name)) {
      temporaries.emplace_back(name);
    }
  }
  closedir(d);
  for (const std::string& name : temporaries) unlinkat(dir, name.c_str(), 0);
  for (const std::string& name : folders) {
    const int below = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0) continue;
    sweep_below(below);
    close(below);
  }
}

// Guards written_files, whose entries carry the number of the top descriptor: files have to be
// taken with the same `top` they were written with.
std::mutex written_lock;
std::vector<std::pair<int, std::string>> written_files;

}  // namespace

// Checks each part between slashes: "a//b" fails on the empty part and "a/../b" on "..", while
// "a/..b" passes, since whole parts are compared.
bool inside_site(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = slash + 1;
  }
  return true;
}

// Moves the matching entries out and leaves those of other folders, so a second call gives only
// what was written in between. A path written twice is listed twice.
std::vector<std::string> take_written(int top) {
  const std::lock_guard guard(written_lock);
  std::vector<std::string> files;
  std::erase_if(written_files, [&](std::pair<int, std::string>& w) {
    if (w.first != top) return false;
    files.push_back(std::move(w.second));
    return true;
  });
  return files;
}

// write may take only part of the text, so the rest is offered again. On false, errno is that of
// the failed write, which write_site_file passes on.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t done = write(fd, text.data(), text.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

SiteFolder look_at_folder(const std::string& path) {
  SiteFolder folder;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // ENOENT keeps the default kind, Missing; any other failure becomes Other with its error text.
    if (errno != ENOENT) {
      folder.kind = FolderKind::Other;
      folder.error = std::strerror(errno);
    }
    return folder;
  }
  if (!S_ISDIR(st.st_mode)) {
    folder.kind = FolderKind::NotAFolder;
    return folder;
  }
  const int top = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = top < 0 ? nullptr : fdopendir(top);
  if (d == nullptr) {
    folder.kind = FolderKind::Other;
    folder.error = std::strerror(errno);
    if (top >= 0) close(top);
    return folder;
  }
  bool empty = true;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  std::string text;
  folder.kind = empty ? FolderKind::Empty : read_marker(dirfd(d), text) ? FolderKind::Site : FolderKind::Other;
  closedir(d);
  return folder;
}

std::vector<std::string> files_of_site(int top) {
  std::vector<std::string> files;
  std::string text;
  if (!read_marker(top, text)) return files;
  std::string path;
  for (std::size_t at = marker_header.size(); at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    if (decoded(std::string_view(text).substr(at, nl - at), path)) files.push_back(path);
    at = nl + 1;
  }
  return files;
}

std::string write_marker(int top, const std::vector<std::string>& files) {
  std::string text(marker_header);
  for (const std::string& f : files) {
    text += encoded(f);
    text += '\n';
  }
  // The marker is written like any other file, so one rename replaces the old one, and its own
  // name joins written_files.
  return write_site_file(top, marker_name, text, 0);
}

bool present_in_site(int top, const std::string& path) {
  struct stat st;
  return fstatat(top, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<std::string> remove_from_site(int top, const std::vector<std::string>& paths) {
  std::vector<std::string> problems;
  std::vector<std::string> emptied;  // folders that may be empty now
  for (const std::string& path : paths) {
    const std::string_view dir_path = dir_of(path);
    const int dir = open_site_dir(top, dir_path, false);
    if (dir < 0) continue;  // gone already
    if (unlinkat(dir, std::string(name_of(path)).c_str(), 0) != 0 && errno != ENOENT) {
      problems.push_back(path + ": cannot remove: " + std::strerror(errno));
    } else if (!dir_path.empty()) {
      emptied.emplace_back(dir_path);
    }
    close(dir);
  }
  // Deepest first, so that a folder left empty by its own emptied folders goes too.
  for (std::size_t n = 0; n < emptied.size(); ++n) {
    // The list grows while it is walked, hence the index: "a/b/c" adds "a/b", which then adds "a".
    // The top folder has an empty path and never gets in.
    const std::string_view up = dir_of(emptied[n]);
    if (!up.empty()) emptied.emplace_back(up);
  }
  std::sort(emptied.begin(), emptied.end(), [](const std::string& a, const std::string& b) {
    const auto depth = [](const std::string& s) { return std::count(s.begin(), s.end(), '/'); };
    // More slashes sort first, so "a/b" is tried before "a"; comparing names at equal depth puts
    // equal paths side by side for unique.
    return depth(a) != depth(b) ? depth(a) > depth(b) : a < b;
  });
  emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
  for (const std::string& folder : emptied) {
    const int dir = open_site_dir(top, dir_of(folder), false);
    if (dir < 0) continue;
    unlinkat(dir, std::string(name_of(folder)).c_str(), AT_REMOVEDIR);  // fails, as meant, when not empty
    close(dir);
  }
  return problems;
}

void sweep_temporaries(int top) { sweep_below(top); }

// Goes down one part at a time because O_NOFOLLOW covers only the last part of a path. An empty
// `dir` gives a duplicate of `top`, so the caller closes the result in either case.
int open_site_dir(int top, std::string_view dir, bool create) {
  int fd = dup(top);
  std::size_t at = 0;
  while (fd >= 0 && at < dir.size()) {
    std::size_t slash = dir.find('/', at);
    if (slash == std::string_view::npos) slash = dir.size();
    const std::string name(dir.substr(at, slash - at));
    at = slash + 1;
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means that someone else, such as another worker, made it in between; the second
      // openat settles whether it is a folder.
      if (mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
      }
      next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // close may change errno, and callers read the openat error after a return of -1.
    const int saved = errno;
    close(fd);
    errno = saved;
    fd = next;
  }
  return fd;
}

std::string write_site_file(int top, std::string_view path, std::string_view text, unsigned worker) {
  return write_site_file_by(top, path, worker, [&](int fd) { return write_all(fd, text) ? 0 : errno; });
}

std::string write_site_file_by(int top, std::string_view path, unsigned worker,
                               const std::function<int(int fd)>& write_text) {
  const int dir = open_site_dir(top, dir_of(path), true);
  if (dir < 0) return std::strerror(errno);
  const std::string name(name_of(path));
  const std::string temporary = temporary_name(worker);
  std::string error;
  const int fd = create_temporary(dir, temporary);
  if (fd < 0) {
    error = std::strerror(errno);
  } else {
    if (const int failed = write_text(fd); failed != 0) error = std::strerror(failed);
    // Some file systems report a failed write only at close, so the rename waits for it; the first
    // error is the one kept.
    if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
    if (error.empty() && renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) error = std::strerror(errno);
    if (!error.empty()) unlinkat(dir, temporary.c_str(), 0);
    forget_temporary(dir, temporary);
  }
  close(dir);
  if (error.empty()) {
    const std::lock_guard guard(written_lock);
    written_files.emplace_back(top, path);
  }
  return error;
}

}  // namespace page

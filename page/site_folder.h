// The output folder of a site, which the tool treats as its own: a marker
// file in it lists every file the last run wrote, so that a later run
// replaces and removes those and no other. A folder without the marker is
// written into only when it is empty or missing (or when the user insists).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace page {

inline constexpr std::string_view marker_name = ".leafpress-page-site";

enum class FolderKind { Missing, Empty, Site, Other, NotAFolder };

struct SiteFolder {
  FolderKind kind = FolderKind::Missing;
  std::string error;  // when it could not be looked into; kind is Other then
};

SiteFolder look_at_folder(const std::string& path);

// The files the marker in the open folder lists, as paths in the site;
// empty when there is no marker or it is not one of the tool's.
std::vector<std::string> files_of_site(int top);

// Writes the marker listing `files`. The error text, or empty.
std::string write_marker(int top, const std::vector<std::string>& files);

// Whether something (a file, a folder, a link) is at the site path.
bool present_in_site(int top, const std::string& path);

// Removes the files at these site paths, and the folders that are left
// empty by it. A message per file that could not be removed.
std::vector<std::string> remove_from_site(int top, const std::vector<std::string>& paths);

// Removes every temporary file a run of the tool left in the folder or below.
void sweep_temporaries(int top);

// The folder of a site path's file, made where missing; symbolic links in
// the output folder are not followed, so nothing is written outside it. -1
// with errno set on failure.
int open_site_dir(int top, std::string_view dir, bool create);

// Writes a file of the site under a temporary name and renames it into
// place, so that an interrupted run leaves no half file. The error text, or
// empty.
std::string write_site_file(int top, std::string_view path, std::string_view text, unsigned worker);

// The same, the text written by `write_text` into the open file: 0, or the
// errno of what failed.
std::string write_site_file_by(int top, std::string_view path, unsigned worker,
                               const std::function<int(int fd)>& write_text);

// The site paths that write_site_file wrote into the folder open as `top`
// since the last call, so that the marker lists every file of a run, those
// a caller of the site writes (run_crate_site's pages) too.
std::vector<std::string> take_written(int top);

bool write_all(int fd, std::string_view text);

// A path relative to the site that stays inside it: no empty, "." or ".."
// part, not absolute. Only such paths are taken from a marker, whoever wrote
// it, or made into a page's place.
bool inside_site(std::string_view path);

}  // namespace page

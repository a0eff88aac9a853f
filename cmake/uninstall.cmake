# cmake --build BUILD --target uninstall: removes every file that the last
# `cmake --install` put in place, then the directories that the install
# created and that are now empty; directories that were there before, such as
# bin/, stay. Both lists are kept by cmake/install_record.cmake.
set(files_record "${build_dir}/uninstall_files.txt")
set(dirs_record "${build_dir}/uninstall_directories.txt")
if(NOT EXISTS "${files_record}")
  message(STATUS "Nothing to uninstall: this build tree has installed nothing (or it was uninstalled)")
  return()
endif()
file(STRINGS "${files_record}" files)
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      message(FATAL_ERROR "Could not remove ${file}")
    endif()
  endif()
endforeach()
if(EXISTS "${dirs_record}")
  file(STRINGS "${dirs_record}" dirs)
  # Deepest first, so that a parent is empty by the time it comes.
  list(SORT dirs ORDER DESCENDING)
  foreach(dir IN LISTS dirs)
    file(GLOB left "${dir}/*" "${dir}/.*")
    if(IS_DIRECTORY "${dir}" AND NOT left)
      message(STATUS "Removing ${dir}/")
      file(REMOVE_RECURSE "${dir}")  # empty: nothing but the directory goes
    endif()
  endforeach()
endif()
file(REMOVE "${files_record}" "${dirs_record}")

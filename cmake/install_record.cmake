# What `cmake --install` put in place, kept for the uninstall target
# (cmake/uninstall.cmake). Included twice by the install rules, with build_dir
# set: with install_phase "start" before any file is installed, and "end"
# after the last.
#
# start: notes which of the directories the install rules write to do not
#   exist yet (uninstall_directories.txt), so that uninstall removes those and
#   no others. The destinations are read from the build tree's install scripts.
# end:   copies the list of installed files (the one CMake writes to
#   install_manifest.txt) to uninstall_files.txt. cpack installs through the
#   same rules into its staging folder and then overwrites
#   install_manifest.txt with the package's /usr paths; the copy keeps what
#   this machine really has.
#
# A staged install (DESTDIR set, as cpack does) is not recorded.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(root "${CMAKE_INSTALL_PREFIX}")

if(install_phase STREQUAL "end")
  list(JOIN CMAKE_INSTALL_MANIFEST_FILES "\n" lines)
  file(WRITE "${build_dir}/uninstall_files.txt" "${lines}\n")
  return()
endif()

set(record "${build_dir}/uninstall_directories.txt")
set(created)
if(EXISTS "${record}")
  # An earlier install made them; they stay ours while they exist.
  file(STRINGS "${record}" earlier)
  foreach(dir IN LISTS earlier)
    if(IS_DIRECTORY "${dir}")
      list(APPEND created "${dir}")
    endif()
  endforeach()
endif()
file(GLOB_RECURSE scripts "${build_dir}/cmake_install.cmake")
list(FILTER scripts EXCLUDE REGEX "/_CPack_Packages/")
foreach(script IN LISTS scripts)
  file(STRINGS "${script}" rules REGEX "DESTINATION \"\\\${CMAKE_INSTALL_PREFIX}/")
  foreach(rule IN LISTS rules)
    string(REGEX REPLACE ".*DESTINATION \"\\\${CMAKE_INSTALL_PREFIX}/([^\"]*)\".*" "\\1" dir "${rule}")
    while(dir)
      if(NOT EXISTS "${root}/${dir}")
        list(APPEND created "${root}/${dir}")
      endif()
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES created)
list(JOIN created "\n" lines)
file(WRITE "${record}" "${lines}\n")

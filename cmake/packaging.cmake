# Installation of everything beside the programs (their install(TARGETS)
# rules live with them), and the Debian package.
#
#   cmake --install build --prefix /usr/local
#   cpack --config build/CPackConfig.cmake      # rust-filters_<version>_<arch>.deb
#
# Under the prefix:
#   bin/stubwright, bin/leafpress, bin/leafpress-page, bin/cargo-leafpress
#   share/man/man1/stubwright.1.gz, share/man/man1/leafpress.1.gz, share/man/man1/leafpress-page.1.gz,
#   share/man/man1/cargo-leafpress.1.gz
#   share/vim/vimfiles/plugin/stubwright.vim   (Vim on Debian loads it by itself)
#   share/emacs/site-lisp/stubwright.el        (on Emacs's load-path on Debian)
#   share/doc/rust-filters/README.md, with every file it links at the same
#                                              relative place (the pictures of a page
#                                              in page/screenshots/)
#   share/doc/rust-filters/copyright           (the licence, machine-readable)
#   share/doc/rust-filters/examples/vscode/tasks.json
#
#   cmake --build build --target uninstall     # takes it all away again

# Manual pages, compressed as Debian installs them.
set(man_pages stubwright.1 leafpress.1 leafpress-page.1 cargo-leafpress.1)
set(compressed_man_pages)
foreach(page IN LISTS man_pages)
  set(source "${CMAKE_SOURCE_DIR}/man/${page}")
  set(compressed "${CMAKE_BINARY_DIR}/man/${page}.gz")
  add_custom_command(
    OUTPUT "${compressed}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh "${source}" "${compressed}"
    DEPENDS "${source}"
    COMMENT "Compressing ${page}"
    VERBATIM)
  list(APPEND compressed_man_pages "${compressed}")
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_man_pages})
install(FILES ${compressed_man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

install(FILES contrib/vim/plugin/stubwright.vim DESTINATION "${CMAKE_INSTALL_DATADIR}/vim/vimfiles/plugin")
install(FILES contrib/emacs/stubwright.el DESTINATION "${CMAKE_INSTALL_DATADIR}/emacs/site-lisp")
install(FILES README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES cmake/copyright DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES contrib/vscode/tasks.json DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples/vscode")

# The installed README's relative links resolve: each file it links (an image,
# say) is installed beside it at the same relative place. Code blocks and code
# spans are left out, so that a link shown as an example does not count.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/README.md")
file(READ README.md readme)
# Brackets and semicolons mean something in a CMake list: named first.
string(REPLACE ";" "<semicolon>" readme "${readme}")
string(REPLACE "[" "<open>" readme "${readme}")
string(REPLACE "]" "<close>" readme "${readme}")
string(REGEX MATCHALL "[^\n]*\n" lines "${readme}")
set(in_code FALSE)
set(links)
set(installed_links)
foreach(line IN LISTS lines)
  if(line MATCHES "^ ? ? ?(```|~~~)")
    if(in_code)
      set(in_code FALSE)
    else()
      set(in_code TRUE)
    endif()
    continue()
  endif()
  if(NOT in_code)
    string(REGEX REPLACE "`[^`]*`" "" line "${line}")
    string(REGEX MATCHALL "<close>\\([^) \n]+" found "${line}")
    list(APPEND links ${found})
    string(REGEX MATCHALL "src=\"[^\"]+" found "${line}")  # an HTML image
    list(APPEND links ${found})
  endif()
endforeach()
foreach(link IN LISTS links)
  string(REGEX REPLACE "^(<close>\\(|src=\")" "" target "${link}")
  string(REGEX REPLACE "#.*" "" target "${target}")
  if(target STREQUAL "" OR target MATCHES "^[a-z]+:" OR target IN_LIST installed_links)
    continue()  # an anchor in the README, a link away from it, or one already taken
  endif()
  list(APPEND installed_links "${target}")
  if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${target}" OR IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${target}")
    message(FATAL_ERROR "README.md links ${target}, which is not a file of the project: "
                        "installed beside the README, the link would not resolve")
  endif()
  get_filename_component(dir "${target}" DIRECTORY)
  install(FILES "${target}" DESTINATION "${CMAKE_INSTALL_DOCDIR}/${dir}")
endforeach()

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -D "build_dir=${CMAKE_BINARY_DIR}" -P "${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake"
  COMMENT "Removing what cmake --install put in place"
  VERBATIM)

# The Debian package.
set(PACKAGE_MAINTAINER "rust-filters maintainers <maintainers@rust-filters.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rust-filters)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two Unix filters for writing Rust: impl skeletons and HTML documentation pages")
set(CPACK_PACKAGE_DESCRIPTION
    "stubwright reads the opening line of a Rust trait implementation and prints the\n\
skeleton of the implementation for 46 standard-library traits. leafpress reads\n\
Rust source and prints its doc comments, rendered from Markdown, and its code\n\
as a stream of HTML fragments. Both are filters meant to be run from an editor;\n\
the package includes a Vim command, an Emacs command and a VS Code task for\n\
stubwright. leafpress-page makes documentation pages and whole sites from Rust\n\
source, the docs beside the code, coloured from its syntax tree.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "vim | emacs-nox | emacs")

# Depends is exactly what the programs load: dpkg-shlibdeps (dpkg-dev) reads
# it from their ELF dependencies. Statically linked (cmake/programs.cmake),
# stubwright and leafpress load nothing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)

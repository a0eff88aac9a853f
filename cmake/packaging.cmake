# Installation of everything beside the two programs (their install(TARGETS)
# rules live with them), and the Debian package.
#
#   cmake --install build --prefix /usr/local
#   cpack --config build/CPackConfig.cmake      # rust-filters_<version>_<arch>.deb
#
# Under the prefix:
#   bin/stubwright, bin/leafpress, bin/leafpress-page
#   share/man/man1/stubwright.1.gz, share/man/man1/leafpress.1.gz, share/man/man1/leafpress-page.1.gz
#   share/vim/vimfiles/plugin/stubwright.vim   (Vim on Debian loads it by itself)
#   share/emacs/site-lisp/stubwright.el        (on Emacs's load-path on Debian)
#   share/doc/rust-filters/README.md
#   share/doc/rust-filters/page/screenshots/    (the README's pictures of a page)
#   share/doc/rust-filters/examples/vscode/tasks.json

# Manual pages, compressed as Debian installs them.
set(man_pages stubwright.1 leafpress.1 leafpress-page.1)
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
install(FILES page/screenshots/page-light.png page/screenshots/page-dark.png
        DESTINATION "${CMAKE_INSTALL_DOCDIR}/page/screenshots")
install(FILES contrib/vscode/tasks.json DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples/vscode")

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
source, the docs beside the code, coloured by highlight.js.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "vim | emacs-nox | emacs")
# leafpress-page copies the packaged highlighter into every site.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjs-highlight.js")

# Runtime dependencies (libre2, the C++ runtime, libc) from the programs'
# own ELF dependencies; without dpkg-shlibdeps they are declared by hand.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libre2-9, libtomlplusplus3, libssl3")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)

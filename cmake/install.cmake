# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts on a machine and what `cpack -G DEB` packs:
# every file through an install() rule, so that install_manifest.txt names
# each one and an uninstall from it leaves nothing behind.
#
#   bin/tavo, and kip, quoddle, hasit as links to it (tavo-capture too)
#   share/man/man1/tavo.1.gz, with kip.1.gz, quoddle.1.gz, hasit.1.gz as links
#   share/bash-completion/completions/tavo, with links for the other names,
#     and tavo-capture
#   share/doc/tavo/
#   /usr/lib/tavo/, the data directory, whatever the prefix

# The program looks for its data files there (common/data_files.cpp), so
# the directory does not move with the prefix.
set(TAVO_DATA_DIR /usr/lib/tavo)
set(TAVO_ALIASES kip quoddle hasit)

install(TARGETS tavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The links beside build/tavo are made when it is linked; installing a link
# installs it as a link.
foreach(alias IN LISTS TAVO_ALIASES)
  install(FILES ${CMAKE_BINARY_DIR}/${alias} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
install(DIRECTORY DESTINATION ${TAVO_DATA_DIR})

# Manual pages go compressed, as man expects them on Debian, each written
# at install time with the documentation directory of the prefix it is
# installed at (cmake/install_manual.cmake); the other names reach tavo's
# page through links.
set(TAVO_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(TAVO_MAN1_DIR ${CMAKE_INSTALL_MANDIR}/man1)
function(tavo_install_manual page)
  install(CODE "
    set(TAVO_MAN_SOURCE \"${CMAKE_SOURCE_DIR}/docs/man/${page}.1\")
    set(TAVO_MAN_WORK \"${TAVO_MAN_DIR}/installed\")
    set(TAVO_MAN1_DIR \"${TAVO_MAN1_DIR}\")
    set(TAVO_DOC_DIR \"${CMAKE_INSTALL_DOCDIR}\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/install_manual.cmake\")")
endfunction()
tavo_install_manual(tavo)
set(TAVO_MAN_OUTPUTS)
foreach(alias IN LISTS TAVO_ALIASES)
  add_custom_command(OUTPUT ${TAVO_MAN_DIR}/${alias}.1.gz
    COMMAND ${CMAKE_COMMAND} -E create_symlink tavo.1.gz ${TAVO_MAN_DIR}/${alias}.1.gz
    VERBATIM)
  list(APPEND TAVO_MAN_OUTPUTS ${TAVO_MAN_DIR}/${alias}.1.gz)
endforeach()

# bash-completion loads a command's completion from the file of its name,
# so each name gets one: links to tavo's, which serves all four, and
# tavo-capture's own.
set(TAVO_COMPLETION_DIR ${CMAKE_BINARY_DIR}/completions)
set(TAVO_COMPLETION_OUTPUTS)
foreach(program tavo tavo-capture)
  add_custom_command(OUTPUT ${TAVO_COMPLETION_DIR}/${program}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/completions/${program} ${TAVO_COMPLETION_DIR}/${program}
    DEPENDS ${CMAKE_SOURCE_DIR}/completions/${program}
    VERBATIM)
  list(APPEND TAVO_COMPLETION_OUTPUTS ${TAVO_COMPLETION_DIR}/${program})
endforeach()
foreach(alias IN LISTS TAVO_ALIASES)
  add_custom_command(OUTPUT ${TAVO_COMPLETION_DIR}/${alias}
    COMMAND ${CMAKE_COMMAND} -E create_symlink tavo ${TAVO_COMPLETION_DIR}/${alias}
    DEPENDS ${TAVO_COMPLETION_DIR}/tavo
    VERBATIM)
  list(APPEND TAVO_COMPLETION_OUTPUTS ${TAVO_COMPLETION_DIR}/${alias})
endforeach()
add_custom_target(tavo_documents ALL DEPENDS ${TAVO_MAN_OUTPUTS} ${TAVO_COMPLETION_OUTPUTS})

set(TAVO_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${TAVO_COMPLETION_DIR}/tavo DESTINATION ${TAVO_BASH_COMPLETION_DIR})
foreach(alias IN LISTS TAVO_ALIASES)
  install(FILES ${TAVO_MAN_DIR}/${alias}.1.gz DESTINATION ${TAVO_MAN1_DIR})
  install(FILES ${TAVO_COMPLETION_DIR}/${alias} DESTINATION ${TAVO_BASH_COMPLETION_DIR})
endforeach()
# The copyright file names the licence of every file installed, the data
# derived from hwdata's registry too.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/machine-image.md
  ${CMAKE_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The capture tool is installed beside tavo when the build has it, wherever
# in the project its target is defined: the test runs when the whole
# directory has been read.
function(tavo_install_capture)
  if(TARGET tavo-capture)
    install(TARGETS tavo-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    tavo_install_manual(tavo-capture)
    install(FILES ${TAVO_COMPLETION_DIR}/tavo-capture DESTINATION ${TAVO_BASH_COMPLETION_DIR})
  endif()
endfunction()
cmake_language(DEFER CALL tavo_install_capture)

# The Debian package: `cpack -G DEB` in the build directory writes
# tavo_VERSION_ARCH.deb and, with the debug information split off the
# programs, tavo-dbgsym_VERSION_ARCH.ddeb (packaging/: the splitting and
# the Debian files before the .deb is packed, the -dbgsym package after;
# the moment all their files carry, from packaging/changelog).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavo)
set(CPACK_PACKAGE_VENDOR "The tavo developers")
set(TAVO_PACKAGE_MAINTAINER "The tavo developers <tavo@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TAVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hardware inventory and diagnostic reporter for x86 PCs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"tavo reports what an x86 PC holds: the processors with their identification,
features and clock speed, the memory totals, the adapter ROMs and the system
BIOS, the firmware's multiprocessor tables and every processor's local APIC,
the console's devices, the EISA, ISA Plug-and-Play, PCI and PCMCIA buses, and
the platform's own view of its configuration. It finds these facts itself
and never changes the machine. Its texts and exit statuses are fixed, for
administrators and support scripts alike.

The same program answers as kip (the reports named), quoddle (the reports
whose hardware is present) and hasit (whether named hardware is present,
through the exit status). tavo-capture writes a machine image that replays
every report of a machine elsewhere.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision, as packaging/changelog's latest entry has it.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps computes the run-time dependencies from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack_project.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/deb_split_debug.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/deb_dbgsym.cmake)
set(CPACK_TAVO_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_TAVO_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_TAVO_STRIP ${CMAKE_STRIP})
set(CPACK_TAVO_READELF ${CMAKE_READELF})
include(CPack)

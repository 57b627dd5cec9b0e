# SPDX-License-Identifier: GPL-2.0-or-later
# Runs in cpack once the .deb is packed: packs the debug files that
# deb_split_debug.cmake took from its programs as tavo-dbgsym_VERSION_ARCH.ddeb
# beside it, as Debian's builds make a -dbgsym package: its control fields
# follow the .deb's, md5sums names every file by its path in the package
# (so that dpkg --verify checks each one), files are root's with mode 0644,
# and every time in it is SOURCE_DATE_EPOCH.
include("${CPACK_TAVO_SOURCE_DIR}/packaging/deb_steps.cmake")
list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.deb$")
list(GET CPACK_PACKAGE_FILES 0 deb)
if(NOT IS_DIRECTORY "${dbgsym}/usr/lib/debug")
  message(FATAL_ERROR "no debug files were split from the programs of ${deb}")
endif()

foreach(field Package Version Architecture Maintainer)
  run(COMMAND dpkg-deb --field "${deb}" ${field} OUTPUT_VARIABLE ${field} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()

# Its documents are the main package's, which it depends on in this very
# version: its documentation directory is a link to that one, as Debian's
# -dbgsym packages have it (a debug package holds no files of its own
# outside the debug tree).
make_dirs("${dbgsym}/usr/share" "${dbgsym}/usr/share/doc")
file(CREATE_LINK "${Package}" "${dbgsym}/usr/share/doc/${Package}-dbgsym" SYMBOLIC)

# md5sums, the build IDs and the installed size (in KiB, each file rounded
# up and each directory one, as dpkg-gencontrol counts), in the order of
# the paths.
file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE "${dbgsym}" "${dbgsym}/*")
list(FILTER files EXCLUDE REGEX "^DEBIAN(/|$)")
list(SORT files)
set(md5sums "")
set(build_ids "")
set(size 0)
foreach(path IN LISTS files)
  if(IS_SYMLINK "${dbgsym}/${path}" OR IS_DIRECTORY "${dbgsym}/${path}")
    math(EXPR size "${size} + 1")
    continue()
  endif()
  file(MD5 "${dbgsym}/${path}" sum)
  string(APPEND md5sums "${sum}  ${path}\n")
  file(SIZE "${dbgsym}/${path}" bytes)
  math(EXPR size "${size} + (${bytes} + 1023) / 1024")
  if(path MATCHES "^usr/lib/debug/\\.build-id/([0-9a-f]+)/([0-9a-f]+)\\.debug$")
    list(APPEND build_ids "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  endif()
endforeach()
list(JOIN build_ids " " build_ids)

file(REMOVE_RECURSE "${dbgsym}/DEBIAN")
make_dirs("${dbgsym}/DEBIAN")
file(WRITE "${dbgsym}/DEBIAN/control" "Package: ${Package}-dbgsym
Source: ${Package}
Version: ${Version}
Auto-Built-Package: debug-symbols
Architecture: ${Architecture}
Maintainer: ${Maintainer}
Installed-Size: ${size}
Depends: ${Package} (= ${Version})
Section: debug
Priority: optional
Description: debug symbols for ${Package}
Build-Ids: ${build_ids}
")
file(WRITE "${dbgsym}/DEBIAN/md5sums" "${md5sums}")
file(CHMOD "${dbgsym}/DEBIAN/control" "${dbgsym}/DEBIAN/md5sums" PERMISSIONS ${file_mode})

# Every entry carries the moment of the source, not of this pack.
run(COMMAND find "${dbgsym}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +)

# Beside the .deb where cpack leaves it. One compressor thread: the
# compressed bytes then never depend on the machine's processor count.
get_filename_component(deb_name "${deb}" NAME)
string(REGEX REPLACE "^${Package}_(.*)\\.deb$" "${Package}-dbgsym_\\1.ddeb" ddeb_name "${deb_name}")
set(ddeb "${CPACK_OUTPUT_FILE_PREFIX}/${ddeb_name}")
run(COMMAND dpkg-deb --root-owner-group --threads-max=1 -Zxz --build "${dbgsym}" "${ddeb}" OUTPUT_QUIET)
message(STATUS "- package: ${ddeb} generated.")

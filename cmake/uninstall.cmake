# SPDX-License-Identifier: GPL-2.0-or-later
# Takes away what `cmake --install` wrote, by the manifest it left:
#
#   cmake -P cmake/uninstall.cmake                  the install from build/
#   cmake -DMANIFEST=DIR/install_manifest.txt -P cmake/uninstall.cmake
#
# with DESTDIR as the install had it. Every file and link the manifest
# names goes; then the directories that are the project's alone (those
# named tavo: /usr/lib/tavo and share/doc/tavo) go too once empty. The
# directories other programs share (bin, the manual's, bash-completion's)
# stay: the install may have found them there.
if(NOT DEFINED MANIFEST)
  set(MANIFEST "${CMAKE_CURRENT_LIST_DIR}/../build/install_manifest.txt")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} does not exist: nothing was installed from that build")
endif()
file(STRINGS "${MANIFEST}" installed)
set(own_dirs)
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  if(dir MATCHES "/tavo$")
    list(APPEND own_dirs "${dir}")
  endif()
endforeach()
list(REMOVE_DUPLICATES own_dirs)
foreach(dir IN LISTS own_dirs)
  set(path "$ENV{DESTDIR}${dir}")
  file(GLOB left "${path}/*" "${path}/.*")
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}" AND NOT left)
    file(REMOVE_RECURSE "${path}")
  endif()
endforeach()

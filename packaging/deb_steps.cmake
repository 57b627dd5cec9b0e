# SPDX-License-Identifier: GPL-2.0-or-later
# What cpack's two steps of the Debian packages share: the tree of the
# -dbgsym package, the modes of a package's files and directories, and the
# way a tool is run.
set(dbgsym "${CPACK_TOPLEVEL_DIRECTORY}/tavo-dbgsym")
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# run(COMMAND ...): runs a tool, ending the pack with its complaint if it fails.
macro(run)
  execute_process(${ARGV} RESULT_VARIABLE failed ERROR_VARIABLE complaint)
  if(failed)
    message(FATAL_ERROR "${ARGV}: ${complaint}")
  endif()
endmacro()

# make_dirs(DIR...): directories with the mode a package's directories have.
function(make_dirs)
  foreach(dir IN LISTS ARGV)
    file(MAKE_DIRECTORY "${dir}")
    file(CHMOD "${dir}" PERMISSIONS ${dir_mode})
  endforeach()
endfunction()

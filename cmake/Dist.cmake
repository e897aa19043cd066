# Makes the release tarball OUTPUT from the commit checked out in SOURCE_DIR, every file
# under PREFIX/. git archive takes each file's time from the commit, and gzip -n leaves
# out the name and time of its own, so the same commit gives the same bytes on every
# machine and at every time; the tar is compressed by gzip rather than by git, whose
# compressor is its zlib's. What .gitattributes marks export-ignore (debian/) is left
# out, and no setting of the user's changes a file's mode or line ends.
foreach(variable SOURCE_DIR PREFIX OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "cmake/Dist.cmake needs -D${variable}=...")
  endif()
endforeach()
find_program(zarvo_git git)
find_program(zarvo_gzip gzip)
if(NOT zarvo_git OR NOT zarvo_gzip)
  message(FATAL_ERROR "the dist target needs git and gzip")
endif()
execute_process(COMMAND ${zarvo_git} -C ${SOURCE_DIR} rev-parse --verify HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SOURCE_DIR} is not a git checkout: the tarball is made from a commit")
endif()
execute_process(COMMAND ${zarvo_git} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                OUTPUT_VARIABLE changes)
if(changes)
  message(WARNING "The tarball holds commit ${commit}, without the changes not committed")
endif()
execute_process(
  COMMAND ${zarvo_git} -C ${SOURCE_DIR} -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf
          archive --format=tar --prefix=${PREFIX}/ ${commit}
  COMMAND ${zarvo_gzip} -n -9
  OUTPUT_FILE ${OUTPUT}.part
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "git archive or gzip failed")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
message(STATUS "${OUTPUT}: commit ${commit}")

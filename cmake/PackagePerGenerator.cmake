# Read by cpack once per generator. The tarball carries the licence as a file
# of its own; the Debian package has it in its copyright file instead.
if(CPACK_GENERATOR STREQUAL "TGZ")
  list(APPEND CPACK_INSTALLED_DIRECTORIES "${CPACK_QVS_LICENCE_DIR};.")
endif()

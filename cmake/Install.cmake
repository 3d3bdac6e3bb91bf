# Installation layout, man pages and packages (.deb and .tar.gz) of both tools.
include(GNUInstallDirs)

# The tools may be absent while the tree is being built up; the rest of the
# layout does not depend on them.
foreach(tool IN ITEMS tambrix extractor)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(CPACK_PACKAGE_NAME "qvs-tools")

# The pages carry the version of project() so that it is written in one place.
foreach(page IN ITEMS tambrix.1 extractor.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.in
    ${PROJECT_BINARY_DIR}/docs/${page} @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/docs/${page}
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_PACKAGE_VENDOR "QVS tools maintainers")
set(CPACK_PACKAGE_CONTACT
  "QVS tools maintainers <maintainers@users.noreply.c-seed-10037d2c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "tambrix converts QVS sound files (4-bit IMA ADPCM, stereo) into 16-bit \
stereo 44100 Hz PCM WAV files. extractor unpacks an archive into one file \
per member in the current directory. Both are batch programs without \
options or configuration.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB;TGZ")

set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev: what g++ 12 programs link against, as dpkg-shlibdeps
  # reports it on Debian 12.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 5)")
endif()

set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build/" "/__pycache__/")

include(CPack)

# Installation layout, man pages and packages (.deb and .tar.gz) of every program.
include(GNUInstallDirs)

include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)

option(QVS_STATIC "Link every program statically (the Linux tarballs: no library needed)" OFF)

# The programs, each with its page docs/NAME.1.in: every package, the Windows
# zip and the check scripts (through programs.txt in the build tree) take
# them from this one list. A program may be absent while the tree is being
# built up; the rest of the layout does not depend on it. On Windows they sit
# at the top of the zip.
set(QVS_PROGRAMS)
if(WIN32)
  set(QVS_PROGRAM_DIR .)
else()
  set(QVS_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
endif()
foreach(tool IN ITEMS tambrix wav2qvs extractor arcpack)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${QVS_PROGRAM_DIR})
    list(APPEND QVS_PROGRAMS ${tool})
    if(QVS_STATIC)
      target_link_options(${tool} PRIVATE -static)
    endif()
  endif()
endforeach()
list(JOIN QVS_PROGRAMS "\n" programs)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/programs.txt CONTENT "${programs}\n")

# The example sounds and the example archive, which the READMEs' first
# examples use: in the zip, and at the top of the Linux tarballs with a
# README written for the unpacked folder and the licence (a component of
# their own), and in the .deb's documentation folder (another one).
set(QVS_TOP_FILES)
if(NOT WIN32)
  set(QVS_TOP_FILES COMPONENT tarball EXCLUDE_FROM_ALL)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/tarball/README.md.in
    ${PROJECT_BINARY_DIR}/tarball/README.md @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/tarball/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION . ${QVS_TOP_FILES})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/qvs-tools/examples
    COMPONENT deb_examples EXCLUDE_FROM_ALL
    FILES_MATCHING PATTERN "*.qvs" PATTERN "*.arc")
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples ${QVS_TOP_FILES}
  FILES_MATCHING PATTERN "*.qvs" PATTERN "*.arc")

set(CPACK_PACKAGE_NAME "qvs-tools")

set(CPACK_PACKAGE_VENDOR "QVS tools maintainers")
set(CPACK_PACKAGE_CONTACT
  "QVS tools maintainers <maintainers@users.noreply.c-seed-10037d2c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian shows the description as written: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
  "tambrix converts QVS sound files (4-bit IMA ADPCM, stereo) into 16-bit
stereo 44100 Hz PCM WAV files, and wav2qvs converts such WAV files back.
extractor unpacks an archive into one file per member in the current
directory, and arcpack packs files back into such an archive. All are batch
programs without options or configuration.")

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
  return()
endif()

set(QVS_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
find_program(GZIP_PROGRAM gzip REQUIRED)

# gzip -9n, as Debian wants them: no name or time inside, so the same input
# always gives the same bytes.
function(install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(packed ${PROJECT_BINARY_DIR}/gzipped/${name}.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gzipped
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/gzipped/${name}
    COMMAND ${GZIP_PROGRAM} -9nf ${PROJECT_BINARY_DIR}/gzipped/${name}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(gzip_${name} ALL DEPENDS ${packed})
  install(FILES ${packed} DESTINATION ${destination})
endfunction()

# The pages carry the version of project() so that it is written in one place.
foreach(tool IN LISTS QVS_PROGRAMS)
  configure_page(${tool} posix ${PROJECT_BINARY_DIR}/docs/${tool}.1)
  install_gzipped(${PROJECT_BINARY_DIR}/docs/${tool}.1 ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${QVS_DOC_DIR})

# The licence in Debian's machine-readable copyright format, made from LICENSE
# so that its text is written once: the copyright holder from its notice, the
# permission and the disclaimer as the indented body, "." for a blank line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(LICENCE_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" body_start)
string(SUBSTRING "${licence}" ${body_start} -1 LICENCE_BODY)
string(STRIP "${LICENCE_BODY}" LICENCE_BODY)
string(REPLACE "\n\n" "\n.\n" LICENCE_BODY "${LICENCE_BODY}")
string(REPLACE "\n" "\n " LICENCE_BODY " ${LICENCE_BODY}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
  ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${QVS_DOC_DIR})

# The tarball also carries LICENSE itself, at its top (see the file below).
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/licence/LICENSE COPYONLY)
set(CPACK_QVS_LICENCE_DIR ${PROJECT_BINARY_DIR}/licence)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackagePerGenerator.cmake)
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
  # Without dpkg-dev: what the release programs, with the C++ runtime linked
  # in, need, as dpkg-shlibdeps reports it on Debian 12.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36)")
endif()

# The control file of the .deb that tools/dist.sh writes; it adds the fields
# that depend on the processor (Architecture, Depends, Installed-Size).
string(REPLACE "\n" "\n " QVS_DEB_DESCRIPTION " ${CPACK_PACKAGE_DESCRIPTION}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/control.in ${PROJECT_BINARY_DIR}/packaging/control
  @ONLY)

set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build/" "/__pycache__/")

include(CPack)

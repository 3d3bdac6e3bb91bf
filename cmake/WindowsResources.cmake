# Version resource and application manifest of each Windows program, made by
# windres from a resource script filled in from the project's version, so
# that the file's properties show what it is.
enable_language(RC)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" QVS_COPYRIGHT "${licence}")

function(windows_resources target description)
  set(QVS_PROGRAM ${target})
  set(QVS_DESCRIPTION "${description}")
  set(dir ${PROJECT_BINARY_DIR}/resources/${target})
  set(QVS_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${QVS_MANIFEST}
    @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${dir}/${target}.rc
    @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  # windres reads the manifest only as the script names it.
  set_source_files_properties(${dir}/${target}.rc TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS ${QVS_MANIFEST})
endfunction()

windows_resources(tambrix "QVS to WAV converter")
windows_resources(extractor "Archive extractor")
windows_resources(wav2qvs "WAV to QVS converter")
windows_resources(arcpack "Archive packer")

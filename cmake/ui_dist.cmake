# The interface files in the build: ninja rebuilds ui/dist (scripts/build-ui)
# whenever a file the interface is built from changes, then writes the one
# source that compiles ui/dist into the executable (cmake/embed_ui.cmake).
file(GLOB_RECURSE UI_INPUTS CONFIGURE_DEPENDS LIST_DIRECTORIES false
  "${CMAKE_SOURCE_DIR}/ui/src/*" "${CMAKE_SOURCE_DIR}/ui/public/*")
list(APPEND UI_INPUTS
  "${CMAKE_SOURCE_DIR}/ui/index.html" "${CMAKE_SOURCE_DIR}/ui/package.json"
  "${CMAKE_SOURCE_DIR}/ui/package-lock.json" "${CMAKE_SOURCE_DIR}/ui/vite.config.js"
  "${CMAKE_SOURCE_DIR}/scripts/build-ui")
list(SORT UI_INPUTS)

set(UI_STAMP "${CMAKE_BINARY_DIR}/ui-dist.stamp")
add_custom_command(OUTPUT "${UI_STAMP}"
  COMMAND "${CMAKE_SOURCE_DIR}/scripts/build-ui"
  COMMAND "${CMAKE_COMMAND}" -E touch "${UI_STAMP}"
  DEPENDS ${UI_INPUTS}
  COMMENT "Building the interface files (ui/dist)"
  VERBATIM)

set(UI_GENERATED "${CMAKE_BINARY_DIR}/generated/ui_files.cpp")
add_custom_command(OUTPUT "${UI_GENERATED}"
  COMMAND "${CMAKE_COMMAND}" "-DUI_DIST=${CMAKE_SOURCE_DIR}/ui/dist" "-DOUTPUT=${UI_GENERATED}"
    -P "${CMAKE_SOURCE_DIR}/cmake/embed_ui.cmake"
  DEPENDS "${UI_STAMP}" "${CMAKE_SOURCE_DIR}/cmake/embed_ui.cmake"
  COMMENT "Embedding ui/dist"
  VERBATIM)
# The generated source changes only when the list of files does; the
# .incbin lines read their contents, which the compiler's own dependency
# list does not name, so a new ui/dist recompiles it.
set_source_files_properties("${UI_GENERATED}" PROPERTIES OBJECT_DEPENDS "${UI_STAMP}")

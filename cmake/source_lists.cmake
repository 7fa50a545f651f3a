# The source lists of src/. norvane_sources(VAR FOLDER FILE...) sets VAR to
# src/FOLDER/FILE... and records them; norvane_check_sources() then fails
# configure on any .cpp under src/ that no list names, so a new file (or a
# new folder) cannot be left out of the build without a word.

function(norvane_sources var folder)
  set(files "")
  foreach(file IN LISTS ARGN)
    list(APPEND files "src/${folder}/${file}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY NORVANE_LISTED_SOURCES ${files})
  set(${var} ${files} PARENT_SCOPE)
endfunction()

function(norvane_check_sources)
  get_property(listed GLOBAL PROPERTY NORVANE_LISTED_SOURCES)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
    "${CMAKE_SOURCE_DIR}/src/*.cpp" "${CMAKE_SOURCE_DIR}/src/*.c")
  set(unlisted "")
  foreach(file IN LISTS found)
    if(NOT file IN_LIST listed)
      list(APPEND unlisted "${file}")
    endif()
  endforeach()
  if(unlisted)
    list(JOIN unlisted "\n  " text)
    message(FATAL_ERROR "Source files in no list of CMakeLists.txt (norvane_sources):\n  ${text}")
  endif()
endfunction()

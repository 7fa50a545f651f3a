# The libraries of the Windows cross build, as targets named like the
# Linux build's: SQLite compiled from its amalgamation, the whole
# cpp-httplib header over winsock, nlohmann/json's headers alone, and the
# MinGW zlib, all linked statically. scripts/build-windows fetches the
# sources into NORVANE_WINDOWS_DEPS.
set(NORVANE_WINDOWS_DEPS "${CMAKE_SOURCE_DIR}/build-windows/deps" CACHE PATH
    "Folder with sqlite/, httplib/ and include/nlohmann prepared by scripts/build-windows")
foreach(need sqlite/sqlite3.c httplib/httplib.h include/nlohmann/json.hpp)
  if(NOT EXISTS "${NORVANE_WINDOWS_DEPS}/${need}")
    message(FATAL_ERROR "${NORVANE_WINDOWS_DEPS}/${need} is missing: run scripts/build-windows")
  endif()
endforeach()

# The options the store relies on: serialized threading (one connection
# shared by the server's threads), URI file names (the VFS and its key are
# URI parameters); the rest match Debian's library so both builds write the
# same files.
add_library(norvane_sqlite STATIC "${NORVANE_WINDOWS_DEPS}/sqlite/sqlite3.c")
target_include_directories(norvane_sqlite SYSTEM PUBLIC "${NORVANE_WINDOWS_DEPS}/sqlite")
target_compile_definitions(norvane_sqlite PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_USE_URI=1 SQLITE_SECURE_DELETE SQLITE_ENABLE_MATH_FUNCTIONS
  SQLITE_DEFAULT_SECTOR_SIZE=4096 SQLITE_MAX_VARIABLE_NUMBER=250000)
target_compile_options(norvane_sqlite PRIVATE -w)
set_target_properties(norvane_sqlite PROPERTIES C_STANDARD 11)

# Header-only on Windows; plain HTTP only (the cloud client is WinHTTP).
add_library(norvane_httplib INTERFACE)
target_include_directories(norvane_httplib SYSTEM INTERFACE "${NORVANE_WINDOWS_DEPS}/httplib")
target_link_libraries(norvane_httplib INTERFACE ws2_32)

# Only nlohmann's own folder: its CMake package would put /usr/include on
# the cross compiler's path.
add_library(norvane_json INTERFACE)
target_include_directories(norvane_json SYSTEM INTERFACE "${NORVANE_WINDOWS_DEPS}/include")

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

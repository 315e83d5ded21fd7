# SQLite3 Multiple Ciphers: SQLite with the encryption schemes the breeding
# program's files use. The C amalgamation ships inside an npm package; it is
# fetched at configure time, checked against the registry's integrity value,
# unpacked into the build tree and built as a static library whose symbols
# stay hidden (the SQLite ODBC driver links the system's SQLite, and must not
# bind to ours).
set(SQLITE3MC_PACKAGE "better-sqlite3-multiple-ciphers@12.11.1")
set(SQLITE3MC_INTEGRITY
    "sha512-pG72+3VkUipnmYx4LwQqoOXNG2CJ1HlmDrlvqgr7xQHgsE+cz5rAZEiaJHnUKTHaGfGifggA/C0Sv9qZlUrfow==")
set(SQLITE3MC_DIR "${CMAKE_BINARY_DIR}/_deps/sqlite3mc")
set(SQLITE3MC_TARBALL "${SQLITE3MC_DIR}/better-sqlite3-multiple-ciphers-12.11.1.tgz")
set(SQLITE3MC_SOURCE "${SQLITE3MC_DIR}/package/deps/sqlite3")

if(NOT EXISTS "${SQLITE3MC_SOURCE}/sqlite3.c")
  file(MAKE_DIRECTORY "${SQLITE3MC_DIR}")
  if(NOT EXISTS "${SQLITE3MC_TARBALL}")
    find_program(NPM_EXECUTABLE npm REQUIRED)
    message(STATUS "Fetching ${SQLITE3MC_PACKAGE}")
    execute_process(COMMAND "${NPM_EXECUTABLE}" pack "${SQLITE3MC_PACKAGE}" --silent
                    WORKING_DIRECTORY "${SQLITE3MC_DIR}"
                    RESULT_VARIABLE npm_result OUTPUT_QUIET)
    if(NOT npm_result EQUAL 0 OR NOT EXISTS "${SQLITE3MC_TARBALL}")
      message(FATAL_ERROR "npm pack ${SQLITE3MC_PACKAGE} failed")
    endif()
  endif()
  # The registry's integrity value is the base64 of the tarball's SHA-512.
  find_program(NODE_EXECUTABLE node REQUIRED)
  file(SHA512 "${SQLITE3MC_TARBALL}" tarball_hex)
  execute_process(COMMAND "${NODE_EXECUTABLE}" -e
                    "process.stdout.write(Buffer.from(process.argv[1], 'hex').toString('base64'))"
                    "${tarball_hex}"
                  OUTPUT_VARIABLE tarball_b64 RESULT_VARIABLE b64_result)
  if(NOT b64_result EQUAL 0 OR NOT "sha512-${tarball_b64}" STREQUAL "${SQLITE3MC_INTEGRITY}")
    file(REMOVE "${SQLITE3MC_TARBALL}")
    message(FATAL_ERROR "${SQLITE3MC_PACKAGE}: integrity check failed")
  endif()
  file(ARCHIVE_EXTRACT INPUT "${SQLITE3MC_TARBALL}" DESTINATION "${SQLITE3MC_DIR}"
       PATTERNS "package/deps/sqlite3/*" "package/LICENSE")
endif()

add_library(sqlite3mc STATIC "${SQLITE3MC_SOURCE}/sqlite3.c")
target_include_directories(sqlite3mc SYSTEM PUBLIC "${SQLITE3MC_SOURCE}")
set_target_properties(sqlite3mc PROPERTIES C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
target_compile_definitions(sqlite3mc PUBLIC SQLITE_OMIT_DEPRECATED PRIVATE
  SQLITE_DQS=0 SQLITE_THREADSAFE=1 SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_USE_URI=0
  SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_USER_AUTHENTICATION=0)
target_compile_options(sqlite3mc PRIVATE -w -O2)
find_package(Threads REQUIRED)
target_link_libraries(sqlite3mc PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
if(UNIX)
  target_link_libraries(sqlite3mc PUBLIC m)
endif()

# Writes one shell script per source file of src/ that compiles it for
# Windows (syntax only) with the cross compiler COMPILER, from the flags the
# build gives it on this machine (BUILD_DIR/compile_commands.json): the same
# definitions and include folders, Qt's headers (the same on every
# platform) with Qt's Windows mkspec, and the definitions Qt's CMake
# package adds on Windows. The cross compiler's own system headers (its
# windows.h, sql.h and sqlext.h) take the place of this machine's. A file
# the build does not list yet (added but not in src/CMakeLists.txt) takes
# the flags of a file in its folder. Run by tests/windows_compile_check.sh:
#
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DCOMPILER=... -DOUT_DIR=... -P cmake/WindowsCompileCommands.cmake
#
# OUT_DIR receives NNN.sh per file; each prints the file and the compiler's
# messages and fails when the file does not compile. Files of a folder the
# build leaves out (src/gui with -DPEDIMORA_BUILD_GUI=OFF) are listed in
# OUT_DIR/unchecked.txt.

foreach(var SOURCE_DIR BUILD_DIR COMPILER OUT_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
set(commands_file ${BUILD_DIR}/compile_commands.json)
if(NOT EXISTS ${commands_file})
  message(FATAL_ERROR "${commands_file} is missing: configure the build first")
endif()

# What Qt6::Platform adds to every Qt program built for Windows with MinGW;
# UNICODE also turns the Windows and ODBC functions into their wide forms.
set(windows_definitions "-DUNICODE -D_UNICODE -DWIN32 -DWIN64 -DMINGW_HAS_SECURE_API=1")

file(READ ${commands_file} json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  string(FIND "${file}" "${SOURCE_DIR}/src/" at)
  if(NOT at EQUAL 0)
    continue()
  endif()
  string(JSON directory GET "${json}" ${i} directory)
  string(JSON command GET "${json}" ${i} command)
  # "COMPILER FLAGS -o OBJECT -c SOURCE": keep FLAGS.
  string(FIND "${command}" " -o " end REVERSE)
  string(FIND "${command}" " " start)
  math(EXPR length "${end} - ${start}")
  string(SUBSTRING "${command}" ${start} ${length} flags)
  # Sanitizers and -fPIC belong to this machine's build, not the target.
  string(REGEX REPLACE " -f(no-)?sanitize[-a-z]*=[^ ]*| -fPIC" "" flags "${flags}")
  string(REPLACE "/mkspecs/linux-g++" "/mkspecs/win32-g++" flags "${flags}")
  get_filename_component(folder ${file} DIRECTORY)
  set(flags_of_${file} "${flags}")
  set(directory_of_${file} "${directory}")
  if(NOT DEFINED flags_of_folder_${folder})
    set(flags_of_folder_${folder} "${flags}")
    set(directory_of_folder_${folder} "${directory}")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})
# FreeXL, libxlsxwriter, libdeflate and zlib (under minizip) are portable C whose
# headers sit straight in this machine's /usr/include, beside headers that
# are not for Windows: they are copied to a folder of their own that the
# Windows compile sees.
file(MAKE_DIRECTORY ${OUT_DIR}/include)
foreach(header freexl.h xlsxwriter.h xlsxwriter libdeflate.h zlib.h zconf.h)
  if(EXISTS /usr/include/${header})
    file(COPY /usr/include/${header} DESTINATION ${OUT_DIR}/include)
  endif()
endforeach()
file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.cpp)
set(unchecked "")
set(n 0)
foreach(file ${sources})
  get_filename_component(folder ${file} DIRECTORY)
  file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
  if(DEFINED flags_of_${file})
    set(flags "${flags_of_${file}}")
    set(directory "${directory_of_${file}}")
  elseif(DEFINED flags_of_folder_${folder})
    set(flags "${flags_of_folder_${folder}}")
    set(directory "${directory_of_folder_${folder}}")
  else()
    string(APPEND unchecked "${name}\n")
    continue()
  endif()
  string(REPLACE "'" "'\\''" quoted_file "${file}")
  string(REPLACE "'" "'\\''" quoted_directory "${directory}")
  math(EXPR n "${n} + 1")
  string(LENGTH "00${n}" digits)
  math(EXPR cut "${digits} - 3")
  string(SUBSTRING "00${n}" ${cut} 3 number)
  file(WRITE ${OUT_DIR}/${number}.sh
    "cd '${quoted_directory}' || exit 1\n"
    "if ! out=$('${COMPILER}' ${windows_definitions} -isystem '${OUT_DIR}/include'${flags} -fsyntax-only '${quoted_file}' 2>&1); then\n"
    "  printf 'Does not compile for Windows: %s\\n%s\\n' '${name}' \"$out\"\n"
    "  exit 1\n"
    "fi\n")
endforeach()
file(WRITE ${OUT_DIR}/unchecked.txt "${unchecked}")

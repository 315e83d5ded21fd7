# The layers and what each may include: a file under src/core/stores may
# include only "stores/...", one under src/core/run "run/..." and
# "stores/...", and so on up to the windows and the command line. Run at
# configure time (a wrong include stops the build) and as the ctest
# "layers" (cmake -DPEDIMORA_SOURCE_DIR=... -P cmake/CheckLayers.cmake).
#
#   stores <- run <- domain <- csv <- convert <- dispatch <- gui, cli
if(NOT PEDIMORA_SOURCE_DIR)
  set(PEDIMORA_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
endif()

set(pedimora_layer_dirs core/stores core/run core/domain core/csv core/convert core/dispatch gui cli)
set(allowed_core/stores stores)
set(allowed_core/run run stores)
set(allowed_core/domain domain run stores)
set(allowed_core/csv csv domain run stores)
set(allowed_core/convert convert csv domain run stores)
set(allowed_core/dispatch dispatch convert csv domain run stores)
set(allowed_gui gui dispatch convert csv domain run stores)
set(allowed_cli cli dispatch convert csv domain run stores)
# Every include root a project header can be named from.
set(project_roots stores run domain csv convert dispatch gui cli)

set(violations "")
foreach(dir ${pedimora_layer_dirs})
  file(GLOB files ${PEDIMORA_SOURCE_DIR}/src/${dir}/*.h ${PEDIMORA_SOURCE_DIR}/src/${dir}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([a-z_]+)/.*$" "\\1" root "${line}")
      list(FIND project_roots ${root} is_project)
      if(is_project LESS 0)
        continue()
      endif()
      list(FIND allowed_${dir} ${root} ok)
      if(ok LESS 0)
        file(RELATIVE_PATH name ${PEDIMORA_SOURCE_DIR} ${file})
        string(STRIP "${line}" line)
        list(APPEND violations "${name}: ${line} (src/${dir} may include: ${allowed_${dir}})")
      endif()
    endforeach()
  endforeach()
endforeach()
# The stores word nothing for the person: no Interaction reaches them.
file(GLOB store_files ${PEDIMORA_SOURCE_DIR}/src/core/stores/*.h ${PEDIMORA_SOURCE_DIR}/src/core/stores/*.cpp)
foreach(file ${store_files})
  file(STRINGS ${file} speaking REGEX "Interaction")
  if(speaking)
    file(RELATIVE_PATH name ${PEDIMORA_SOURCE_DIR} ${file})
    list(APPEND violations "${name}: names Interaction (the stores return a StoreError and word nothing)")
  endif()
endforeach()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "A layer reaches above itself:\n  ${text}")
endif()

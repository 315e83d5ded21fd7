# The layers and what each may include: a file under src/core/stores may
# include only "stores/...", one under src/core/run "run/..." and
# "stores/...", and so on up to the windows and the command line. Run at
# configure time (a wrong include stops the build) and as the ctest
# "layers" (cmake -DPEDIMORA_SOURCE_DIR=... -P cmake/CheckLayers.cmake).
#
#   stores <- run <- domain <- csv <- convert <- dispatch <- gui, cli
#
# Besides: no store names Interaction, and no core layer but domain/ holds a
# sentence for the person (see the heuristic below).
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
# Only domain words things for the person: no sentence stands in the other
# core layers. A sentence, to this check, is a string that starts with a
# capitalised word or a count ("%1") followed by two more words in lower
# case ("Saving the file", "%1 records could not"); the stores' own
# details in the engine's manner ("database is not open"), SQL, keys and
# file names do not look so. Comments are passed over.
set(sentence "\"(%[0-9] [a-z']+|[A-Z][a-z']+) [a-z']+ [a-z']+")
set(sql_start "\"(Create|Insert|Select|Update|Delete|Drop|Alter|Pragma|Begin|Commit|Rollback|Attach|Detach|Replace|With) ")
foreach(dir core/stores core/run core/csv core/convert core/dispatch)
  file(GLOB files ${PEDIMORA_SOURCE_DIR}/src/${dir}/*.h ${PEDIMORA_SOURCE_DIR}/src/${dir}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "${sentence}")
    foreach(line ${lines})
      if(NOT line MATCHES "${sentence}" OR line MATCHES "^[ \t]*(//|[*])" OR line MATCHES "${sql_start}")
        continue()
      endif()
      file(RELATIVE_PATH name ${PEDIMORA_SOURCE_DIR} ${file})
      string(STRIP "${line}" line)
      string(REPLACE ";" " " line "${line}")
      list(APPEND violations "${name}: a sentence for the person outside domain/: ${line}")
    endforeach()
  endforeach()
endforeach()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "A layer reaches above itself, or words for the person outside domain/:\n  ${text}")
endif()

# The user guide: copied next to the program at build time (build/help/, read
# through the same relative paths as when installed) and installed to
# share/pedimora-converter/help. Its pictures link to ../images/.
include(GNUInstallDirs)
set(help_source ${PROJECT_SOURCE_DIR}/resources/help)
file(GLOB help_files CONFIGURE_DEPENDS ${help_source}/*)
set(help_copies)
foreach(help_file ${help_files})
  get_filename_component(name ${help_file} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/help/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${help_file} ${CMAKE_BINARY_DIR}/help/${name}
    DEPENDS ${help_file} VERBATIM)
  list(APPEND help_copies ${CMAKE_BINARY_DIR}/help/${name})
endforeach()
add_custom_target(pedimora_help ALL DEPENDS ${help_copies})
if(TARGET pedimora-converter)
  add_dependencies(pedimora-converter pedimora_help)
endif()
install(FILES ${help_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/pedimora-converter/help)

# The guide's test renders it with the rich-text engine and reads it from the
# source tree.
if(TARGET tst_guide)
  target_link_libraries(tst_guide PRIVATE Qt6::Gui)
  target_compile_definitions(tst_guide PRIVATE PEDIMORA_HELP="${help_source}")
endif()

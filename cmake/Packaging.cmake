# Installing like any other Linux program: what a desktop and a package manager
# expect beside the programs (icons in the theme's sizes, file types, AppStream
# data, man pages, the Debian documents), and a Debian package built by CPack:
#   cmake --build build --target package  ->  pedimora-converter_<version>_<arch>.deb
# Kept out of src/ so the build of the programs and their packaging change apart.
include(GNUInstallDirs)
set(package_resources ${PROJECT_SOURCE_DIR}/resources)
set(package_docdir ${CMAKE_INSTALL_DATADIR}/doc/pedimora-converter)

# The command line reports the same version as the window and the package.
target_compile_definitions(pedimora-convert PRIVATE
  PEDIMORA_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  PEDIMORA_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  PEDIMORA_VERSION_PATCH=${PROJECT_VERSION_PATCH})

# Icons: the scalable one and 64x64 are installed with the window; the other
# sizes are rendered from the same SVG by scripts/render-images.
file(GLOB icon_sizes RELATIVE ${package_resources}/icons CONFIGURE_DEPENDS ${package_resources}/icons/*x*)
foreach(size ${icon_sizes})
  install(FILES ${package_resources}/icons/${size}/pedimora-converter.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${package_resources}/mime/pedimora-converter.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${package_resources}/metainfo/com.pedimora.converter.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The user guide, once it is written; cmake/Help.cmake installs it when that
# file is part of the build.
if(EXISTS ${package_resources}/help AND NOT TARGET pedimora_help)
  install(DIRECTORY ${package_resources}/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pedimora-converter/help)
endif()

# Man pages and the changelog are installed compressed, without a time stamp
# in the gzip header, as Debian's policy asks.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed_docs)
foreach(source man/pedimora-convert.1 man/pedimora-converter.1 debian/changelog)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${package_resources}/${source} ${copy}
    COMMAND ${GZIP_PROGRAM} -9nf ${copy}
    DEPENDS ${package_resources}/${source} VERBATIM)
  list(APPEND compressed_docs ${copy}.gz)
endforeach()
add_custom_target(pedimora_compressed_docs ALL DEPENDS ${compressed_docs})
install(FILES ${CMAKE_BINARY_DIR}/packaging/pedimora-convert.1.gz ${CMAKE_BINARY_DIR}/packaging/pedimora-converter.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${package_resources}/debian/copyright
  DESTINATION ${package_docdir})

set(PEDIMORA_PACKAGE_MAINTAINER "Pedimora File Converter developers <converter@pedimora.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pedimora-converter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Pedimora)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert herd records between CSV files and Pedimora databases")
set(CPACK_PACKAGE_DESCRIPTION
  "Moves a breeder's animal records between CSV files, Pedimora herd databases
(.cax, .rsd) and the old program's Access databases (.cav). The source is only
read; the new file is written beside it, or an empty old database is filled.

The package holds the window (pedimora-converter) and the command line
(pedimora-convert). It registers the mdbtools ODBC driver under the Access
driver name the converter uses, when that name is free.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PEDIMORA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Qt, the ODBC driver manager, the workbook libraries (liborcus, minizip,
# libdeflate, FreeXL, libxlsxwriter) and the C++ runtime come from the linked
# libraries; odbcinst is what the maintainer scripts register the driver with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc, odbcinst")
# Only CAV files need the Access driver.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS odbc-mdbtools)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_resources}/debian/postinst ${package_resources}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A package of a sanitizer build would need the sanitizer runtimes and run
# slowly: refuse to make one.
if(PEDIMORA_SANITIZE OR PEDIMORA_FUZZ)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/refuse-package.cmake
    "message(FATAL_ERROR \"This build carries sanitizers: build the package from a build without them\")\n")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/packaging/refuse-package.cmake)
endif()
include(CPack)

# Builds the package from a release configure of this tree (the tests' own
# build carries sanitizers, which a package must not) and checks it.
if(PEDIMORA_BUILD_TESTS)
  add_test(NAME package
    COMMAND ${PROJECT_SOURCE_DIR}/tests/package/check-package.sh
      ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/package-check ${PROJECT_VERSION} ${SQLITE3MC_TARBALL}
      -G ${CMAKE_GENERATOR} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
  # It builds with every core, and is skipped (77) without the Debian tools.
  set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77 PROCESSORS 2 TIMEOUT 1800)
endif()

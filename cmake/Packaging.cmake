# What `cmake --install` lays out beside the binary, and the Debian package CPack builds from
# it. The launcher, the icon and the metadata share one id; the data folder keeps its own name.
include(GNUInstallDirs)

set(QUILLET_DESKTOP_ID local.quillet.Quillet)
set(data ${PROJECT_SOURCE_DIR}/data)

install(FILES ${data}/${QUILLET_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${data}/${QUILLET_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${data}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${data}/icons/${QUILLET_DESKTOP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian wants the manual page and the changelog compressed, without a time stamp in them.
find_program(GZIP gzip REQUIRED)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
foreach(page IN ITEMS quillet.1 changelog)
  add_custom_command(
    OUTPUT ${packaging_out}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}
    COMMAND ${GZIP} -9 -n -c ${data}/package/${page} > ${packaging_out}/${page}.gz
    DEPENDS ${data}/package/${page}
    VERBATIM)
endforeach()
add_custom_target(quillet_package_docs ALL DEPENDS ${packaging_out}/quillet.1.gz ${packaging_out}/changelog.gz)
install(FILES ${packaging_out}/quillet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Debian's copyright file carries the licence as the repository's LICENSE words it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QUILLET_LICENSE_TEXT)
string(STRIP "${QUILLET_LICENSE_TEXT}" QUILLET_LICENSE_TEXT)
configure_file(${data}/package/copyright.in ${packaging_out}/copyright @ONLY)
install(FILES ${packaging_out}/changelog.gz ${packaging_out}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Quillet developers")
# The project has no public mail host yet; the reserved .example domain stands in until it does.
set(QUILLET_PACKAGE_MAINTAINER "Quillet developers <dev@quillet.example>" CACHE STRING "Maintainer field of the .deb")
set(CPACK_PACKAGE_CONTACT ${QUILLET_PACKAGE_MAINTAINER})
# A Debian synopsis starts without an article.
string(REGEX REPLACE "^(A|An|The) " "" CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet keeps one compact window on top of the others: paste a piece of text\n\
into it, find and replace in it, and copy the result back. Every step leaves a\n\
snapshot in a local history that can be searched and restored, and the window\n\
shrinks into a small floating icon and comes back.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the binary's libraries and names their packages and least versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# Resolve every library symbol at start so the relocation table can be read-only, as Debian's
# own packages do.
target_link_options(quillet PRIVATE LINKER:-z,relro,-z,now)

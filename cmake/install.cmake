# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install: the programs in bin/, their shipped data in share/velmora/ (where an
# installed program looks for it, relative to its bin/), the desktop entry, the icon, the
# AppStream metadata, the manual pages, and the copyright file and changelog in share/doc/velmora. An installed program keeps the user's data in
# $XDG_DATA_HOME/velmora, filled from share/velmora (see program/startup.h).
set(VELMORA_DATA_DESTINATION ${VELMORA_DATA_INSTALL_DIR})

install(TARGETS velmora-cli velmora-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(VELMORA_GUI)
    install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# No User Database: the build folder's holds the stations made while running from there, and a
# program makes an empty one in a user's directory that has none.
install(FILES "${VELMORA_BIN_DIR}/config/Default Database.db"
        DESTINATION ${VELMORA_DATA_DESTINATION}/config)
file(GLOB VELMORA_LANGUAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/language/*.ini)
install(FILES ${VELMORA_LANGUAGE_FILES} DESTINATION ${VELMORA_DATA_DESTINATION}/Language)
install(FILES ${CMAKE_SOURCE_DIR}/data/KVD7700_Module.ini DESTINATION ${VELMORA_DATA_DESTINATION})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/help/ DESTINATION ${VELMORA_DATA_DESTINATION}/help)

# The manual pages go in compressed, as Debian wants them; man reads them either way.
set(VELMORA_MAN_PAGES)
set(VELMORA_MAN_PAGE_NAMES velmora-cli velmora-sim)
if(VELMORA_GUI)
    list(APPEND VELMORA_MAN_PAGE_NAMES velmora)
endif()
foreach(page ${VELMORA_MAN_PAGE_NAMES})
    set(gz ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${gz}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/data/man/${page}.1 > ${gz}
                       DEPENDS ${CMAKE_SOURCE_DIR}/data/man/${page}.1)
    list(APPEND VELMORA_MAN_PAGES ${gz})
endforeach()
add_custom_target(velmora_man ALL DEPENDS ${VELMORA_MAN_PAGES})
install(FILES ${VELMORA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(VELMORA_GUI)
    install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/velmora.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/velmora.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/velmora.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
    install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/org.velmora.Velmora.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The copyright file and the changelog, made from CHANGELOG.md in the form Debian reads
# (cmake/debian_changelog.py), compressed like the manual pages.
set(VELMORA_MAINTAINER "Velmora developers <velmora@example.org>")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELMORA_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
add_custom_command(OUTPUT ${VELMORA_CHANGELOG}.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                   COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.py
                           ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${PROJECT_NAME} ${PROJECT_VERSION}
                           ${VELMORA_MAINTAINER} ${VELMORA_CHANGELOG}
                   COMMAND gzip -9nf ${VELMORA_CHANGELOG}
                   DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.py
                   VERBATIM)
add_custom_target(velmora_changelog ALL DEPENDS ${VELMORA_CHANGELOG}.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${VELMORA_CHANGELOG}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

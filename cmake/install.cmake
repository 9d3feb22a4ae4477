# cmake --install: the programs in bin/, their shipped data in share/velmora/ (where an
# installed program looks for it, relative to its bin/), the desktop entry, the icon, the
# AppStream metadata and the manual pages. An installed program keeps the user's data in
# $XDG_DATA_HOME/velmora, filled from share/velmora (see program/startup.h).
set(VELMORA_DATA_DESTINATION ${VELMORA_DATA_INSTALL_DIR})

install(TARGETS velmora-cli velmora-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(VELMORA_GUI)
    install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES "${VELMORA_BIN_DIR}/config/Default Database.db"
              "${VELMORA_BIN_DIR}/config/User Database.db"
        DESTINATION ${VELMORA_DATA_DESTINATION}/config)
file(GLOB VELMORA_LANGUAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/language/*.ini)
install(FILES ${VELMORA_LANGUAGE_FILES} DESTINATION ${VELMORA_DATA_DESTINATION}/Language)
install(FILES ${CMAKE_SOURCE_DIR}/data/KVD7700_Module.ini DESTINATION ${VELMORA_DATA_DESTINATION})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/help/ DESTINATION ${VELMORA_DATA_DESTINATION}/help)

install(FILES ${CMAKE_SOURCE_DIR}/data/man/velmora-cli.1 ${CMAKE_SOURCE_DIR}/data/man/velmora-sim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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

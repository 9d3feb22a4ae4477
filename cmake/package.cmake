# SPDX-License-Identifier: GPL-3.0-or-later
# CPack: the Debian package that scripts/package builds, velmora_<version>_<arch>.deb, holding
# what cmake --install installs under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELMORA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "commissioning tool for KVD7700 frequency converters")
# Lines of the long description stay within 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora is the Modbus RTU master on an RS-485 line of KVD7700 frequency
converters: it finds converters, keeps a registry of stations with their
parameter tables, uploads and downloads parameters and edits them on line or
off line. It comes with velmora-sim, a converter simulator, and velmora-cli
for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The libraries the programs link are found by dpkg-shlibdeps; Qt loads its platform plugins
# at run time, which no link shows and Qt's GUI library only recommends. The commissioning
# report is written in DejaVu Sans, its Chinese in WenQuanYi Micro Hei: a PDF without them
# would show empty boxes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

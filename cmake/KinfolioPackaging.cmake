# Installing Kinfolio like a desktop application (`cmake --install`), and its Debian package
# (`cpack -G DEB`, run by scripts/package.sh).
#
# Everything the programs need at run time is in the binaries or in standard system places: the
# project's own libraries are static, so the installed programs carry no RPATH and read nothing from
# the source or build tree.

include(GNUInstallDirs)

set(KINFOLIO_APP_ID org.kinfolio.Kinfolio)
set(KINFOLIO_HOMEPAGE "https://kinfolio.org/")
set(KINFOLIO_MAINTAINER "Kinfolio maintainers <maintainers@kinfolio.org>")
# SPDX identifier for the metadata and the package's copyright file (data/debian/copyright.in holds
# the licence text that goes with it).
set(KINFOLIO_LICENSE "LicenseRef-proprietary")
string(SUBSTRING "${KINFOLIO_RELEASE_DATE}" 0 4 KINFOLIO_COPYRIGHT_YEAR)

set(kinfolio_data ${PROJECT_SOURCE_DIR}/data)
set(kinfolio_generated ${PROJECT_BINARY_DIR}/data)
set(kinfolio_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kinfolio)

# Programs
install(TARGETS kinfolio kinfolio-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Menu entry, AppStream metadata, icon
install(FILES ${kinfolio_data}/${KINFOLIO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${kinfolio_data}/${KINFOLIO_APP_ID}.metainfo.xml.in ${kinfolio_generated}/${KINFOLIO_APP_ID}.metainfo.xml
    @ONLY)
install(FILES ${kinfolio_generated}/${KINFOLIO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${kinfolio_data}/icons/${KINFOLIO_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN ITEMS 16 24 32 48 64 128 256)
    install(FILES ${kinfolio_data}/icons/${size}x${size}/${KINFOLIO_APP_ID}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages, compressed as Debian keeps them. kinfolio-cli's page is made from the program's own
# help (data/man/kinfolio-cli-page.sh), so the two always agree.
find_program(HELP2MAN help2man REQUIRED) # run by the script; a missing one shows when configuring
find_program(GZIP gzip REQUIRED)
configure_file(${kinfolio_data}/man/kinfolio.1.in ${kinfolio_generated}/kinfolio.1 @ONLY)
add_custom_command(OUTPUT ${kinfolio_generated}/kinfolio-cli.1
    COMMAND bash ${kinfolio_data}/man/kinfolio-cli-page.sh $<TARGET_FILE:kinfolio-cli> ${kinfolio_generated}/kinfolio-cli.1
    DEPENDS kinfolio-cli ${kinfolio_data}/man/kinfolio-cli-page.sh ${kinfolio_data}/man/kinfolio-cli.h2m
    COMMENT "Writing the manual page kinfolio-cli(1)"
    VERBATIM)
set(kinfolio_manpages "")
foreach(page IN ITEMS kinfolio kinfolio-cli)
    add_custom_command(OUTPUT ${kinfolio_generated}/${page}.1.gz
        COMMAND ${GZIP} -9 -n -f -k ${page}.1
        DEPENDS ${kinfolio_generated}/${page}.1
        WORKING_DIRECTORY ${kinfolio_generated}
        VERBATIM)
    list(APPEND kinfolio_manpages ${kinfolio_generated}/${page}.1.gz)
endforeach()
add_custom_target(kinfolio-manpages ALL DEPENDS ${kinfolio_manpages})
install(FILES ${kinfolio_manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What Debian expects under usr/share/doc/kinfolio: the copyright file and a compressed changelog.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d "${KINFOLIO_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE KINFOLIO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${kinfolio_data}/debian/copyright.in ${kinfolio_generated}/copyright @ONLY)
configure_file(${kinfolio_data}/debian/changelog.in ${kinfolio_generated}/changelog @ONLY)
add_custom_command(OUTPUT ${kinfolio_generated}/changelog.gz
    COMMAND ${GZIP} -9 -n -f -k changelog
    DEPENDS ${kinfolio_generated}/changelog
    WORKING_DIRECTORY ${kinfolio_generated}
    VERBATIM)
add_custom_target(kinfolio-changelog ALL DEPENDS ${kinfolio_generated}/changelog.gz)
install(FILES ${kinfolio_generated}/copyright ${kinfolio_generated}/changelog.gz DESTINATION ${kinfolio_docdir})

# The Debian package: kinfolio_<version>_amd64.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kinfolio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kinfolio developers")
set(CPACK_PACKAGE_CONTACT "${KINFOLIO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "member directory of an organisation of families")
# Debian shows the description as it is: lines of at most 79 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Kinfolio keeps the directory of an organisation whose members are families
(a parish, a community association, a club) and publishes it: a printed A4
directory (PDF), a single web page with live search, and a backup workbook
(.xlsx) that can be restored or appended from.

The package holds the desktop application and kinfolio-cli, its command-line
companion for offices that script their publishing and backups.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KINFOLIO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KINFOLIO_HOMEPAGE}")
# Libraries from the binaries (dpkg-shlibdeps); besides them the fonts the documents and the screens
# use, and the image plugins that read WebP and TIFF photos (loaded at run time, so not seen there).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji, fonts-material-design-icons-iconfont, qt6-image-formats-plugins")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

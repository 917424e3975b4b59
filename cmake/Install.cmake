# What `cmake --install` puts under the prefix, and the Debian package made of exactly that
# (scripts/package): the program, its resources, the desktop entry, the icons, the AppStream
# metadata, the manual page and the package's copyright and changelog. Nothing of the build
# (tests, benchmarks, headers, the JNI library) is installed.
set(PIPFUSE_HOMEPAGE "https://pipfuse.example.org" CACHE STRING
    "Home page named by the AppStream metadata and the package")
set(PIPFUSE_SCREENSHOT_BASE "${PIPFUSE_HOMEPAGE}/screenshots" CACHE STRING
    "Where docs/screenshots/*.png are published, for the AppStream metadata")
set(PIPFUSE_MAINTAINER "Pipfuse developers <developers@pipfuse.example.org>" CACHE STRING
    "Maintainer of the Debian package")
set(PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# The changelog's top entry is the release: its version must be the project's, and its date
# is the AppStream release date.
file(STRINGS ${PACKAGING_DIR}/changelog changelog_lines)
list(GET changelog_lines 0 changelog_top)
if(NOT changelog_top MATCHES "^pipfuse \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line is not a Debian changelog entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the top entry is ${CMAKE_MATCH_1}, the project "
                      "${PROJECT_VERSION}; add an entry for the new version")
endif()
foreach(line ${changelog_lines})
  if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${CMAKE_MATCH_2} m)
    math(EXPR m "${m} + 1" OUTPUT_FORMAT DECIMAL)
    set(month_number ${m})
    set(day_number ${day})
    string(LENGTH ${m} ml)
    string(LENGTH ${day} dl)
    if(ml EQUAL 1)
      set(m 0${m})
    endif()
    if(dl EQUAL 1)
      set(day 0${day})
    endif()
    set(PIPFUSE_RELEASE_DATE ${year}-${m}-${day})
    # The same day in seconds since the epoch (days from the civil date), so that the manual
    # page carries the release's date, not the build's.
    math(EXPR mp "(${month_number} + 9) % 12")
    set(y ${year})
    if(mp GREATER_EQUAL 10)
      math(EXPR y "${y} - 1")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day_number} - 1")
    math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
    math(EXPR PIPFUSE_RELEASE_EPOCH "(${era} * 146097 + ${doe} - 719468) * 86400")
    break()
  endif()
endforeach()
if(NOT PIPFUSE_RELEASE_DATE)
  message(FATAL_ERROR "packaging/changelog: the top entry has no trailer line with a date")
endif()

# Screenshot sizes from the PNG headers, so that the metadata cannot disagree with the pictures.
foreach(shot play tutorial loading)
  set(png ${PROJECT_SOURCE_DIR}/docs/screenshots/${shot}.png)
  file(READ ${png} header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${header} 0 8 w)
  string(SUBSTRING ${header} 8 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  set(PIPFUSE_SHOT_${shot} "width=\"${w}\" height=\"${h}\"")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${png})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PACKAGING_DIR}/changelog)
configure_file(${PACKAGING_DIR}/${PIPFUSE_APP_ID}.metainfo.xml.in
               ${PACKAGING_OUT}/${PIPFUSE_APP_ID}.metainfo.xml @ONLY)

# The manual page, made from the program's own --help at build time so that it cannot drift,
# with the keys, files and environment from packaging/pipfuse.h2m.in. Pages are installed
# compressed, as Debian wants them.
configure_file(${PACKAGING_DIR}/pipfuse.h2m.in ${PACKAGING_OUT}/pipfuse.h2m @ONLY)
find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
if(HELP2MAN)
  add_custom_command(
    OUTPUT ${PACKAGING_OUT}/pipfuse.6.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${PIPFUSE_RELEASE_EPOCH}
            ${HELP2MAN} --no-info --section=6 "--name=dice-merge puzzle game"
            --include=${PACKAGING_OUT}/pipfuse.h2m --output=${PACKAGING_OUT}/pipfuse.6
            $<TARGET_FILE:pipfuse>
    COMMAND ${GZIP} -9nf ${PACKAGING_OUT}/pipfuse.6
    DEPENDS pipfuse ${PACKAGING_OUT}/pipfuse.h2m
    COMMENT "Writing the manual page from pipfuse --help"
    VERBATIM)
  add_custom_target(manpage ALL DEPENDS ${PACKAGING_OUT}/pipfuse.6.gz)
  install(FILES ${PACKAGING_OUT}/pipfuse.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  message(WARNING "help2man not found (Debian package help2man): no manual page is installed")
endif()
add_custom_command(
  OUTPUT ${PACKAGING_OUT}/changelog.gz
  COMMAND ${GZIP} -9nc ${PACKAGING_DIR}/changelog > ${PACKAGING_OUT}/changelog.gz
  DEPENDS ${PACKAGING_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${PACKAGING_OUT}/changelog.gz)

install(TARGETS pipfuse RUNTIME DESTINATION ${PIPFUSE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/ DESTINATION ${PIPFUSE_INSTALL_RESOURCEDIR}
        PATTERN MANIFEST.txt EXCLUDE)
install(FILES ${PACKAGING_DIR}/${PIPFUSE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PACKAGING_OUT}/${PIPFUSE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PACKAGING_DIR}/copyright ${PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pipfuse)

# The Debian package: the install tree under /usr, runtime dependencies from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
# Loaded with dlopen when first used (the sonames in engine/CMakeLists.txt), so dpkg-shlibdeps
# cannot see them; their own dependencies follow from the packages.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libsdl2-mixer-2.0-0")
set(CPACK_PACKAGE_NAME pipfuse)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_CONTACT ${PIPFUSE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PIPFUSE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PIPFUSE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dice-merge puzzle game")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Drag the tray piece, one die, two dice or an item, onto the five by five\n"
       "board. Three or more connected dice of the same value merge into one die\n"
       "of the next value, merges chain, and a group of sevens blasts the area\n"
       "around it. Play with the mouse, a touch screen or the keyboard.")
include(CPack)

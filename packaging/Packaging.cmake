# What an install holds besides the programs, the desktop entry and the icon: the AppStream
# metainfo, the manual pages, the bash completion of ploqmaker-cli, the copyright and the
# changelog; and the Debian package made of it all (make deb: cpack -G DEB in the build folder).
#
# packaging/changelog is the one place of a release: its first entry must name the project's
# version, and its date becomes the metainfo's release date.

set(PLOQ_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(PLOQ_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# --- The release, from the changelog's first entry ----------------------------------------
file(STRINGS ${PLOQ_PACKAGING_DIR}/changelog PLOQ_CHANGELOG)
list(GET PLOQ_CHANGELOG 0 PLOQ_CHANGELOG_HEAD)
if(NOT PLOQ_CHANGELOG_HEAD MATCHES "^ploqmaker \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line is no 'ploqmaker (VERSION) ...' entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog names version ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
set(PLOQ_RELEASE_DATE "")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS PLOQ_CHANGELOG)
  # " -- Name <mail>  Wed, 16 Dec 2026 12:00:00 +0000": the first entry's trailer.
  if(line MATCHES "^ -- (.+ <[^>]+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(PLOQ_MAINTAINER "${CMAKE_MATCH_1}")
    set(day ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_4})
    list(FIND months ${CMAKE_MATCH_3} month)
    if(month LESS 0)
      message(FATAL_ERROR "packaging/changelog: no month '${CMAKE_MATCH_3}' in the first entry's date")
    endif()
    math(EXPR month "${month} + 1")
    string(LENGTH "${day}" length)
    if(length EQUAL 1)
      set(day "0${day}")
    endif()
    if(month LESS 10)
      set(month "0${month}")
    endif()
    set(PLOQ_RELEASE_DATE "${year}-${month}-${day}")
    break()
  endif()
endforeach()
if(NOT PLOQ_RELEASE_DATE)
  message(FATAL_ERROR "packaging/changelog: the first entry has no ' -- NAME <MAIL>  DATE' line")
endif()

# --- Files made from the sources -----------------------------------------------------------
set(PLOQ_METAINFO_NAME io.github.ploqmaker.Ploqmaker.metainfo.xml)
configure_file(${PLOQ_PACKAGING_DIR}/${PLOQ_METAINFO_NAME}.in ${PLOQ_PACKAGING_OUT}/${PLOQ_METAINFO_NAME} @ONLY)

# Manual pages and the changelog are installed compressed, without a name or time stamp in
# the gzip header, so the same sources make the same package.
set(PLOQ_GZIPPED)
function(ploq_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  set(PLOQ_GZIPPED ${PLOQ_GZIPPED} ${output} PARENT_SCOPE)
endfunction()
set(PLOQ_MAN_PAGES ploqmaker-cli)
if(PLOQ_BUILD_APP)
  list(APPEND PLOQ_MAN_PAGES ploqmaker)
endif()
foreach(page IN LISTS PLOQ_MAN_PAGES)
  ploq_gzip(${CMAKE_SOURCE_DIR}/man/${page}.1 ${PLOQ_PACKAGING_OUT}/${page}.1.gz)
endforeach()
ploq_gzip(${PLOQ_PACKAGING_DIR}/changelog ${PLOQ_PACKAGING_OUT}/changelog.gz)
add_custom_target(ploq_packaging_files ALL DEPENDS ${PLOQ_GZIPPED})

# --- Install ------------------------------------------------------------------------------
foreach(page IN LISTS PLOQ_MAN_PAGES)
  install(FILES ${PLOQ_PACKAGING_OUT}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
if(PLOQ_BUILD_APP)
  install(FILES ${PLOQ_PACKAGING_OUT}/${PLOQ_METAINFO_NAME} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
install(FILES ${PLOQ_PACKAGING_DIR}/bash-completion/ploqmaker-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PLOQ_PACKAGING_DIR}/copyright ${PLOQ_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- The Debian package -------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ploqmaker)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${PLOQ_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PLOQ_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of the MP3 albums in a folder tree")
# Wrapped as the control file shows it: no line of the long description over 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Ploqmaker walks a folder tree, a disc or a music collection and writes a
plain-text catalogue with one line per album folder: artist, album, year,
genre, bit rate, size, duration, encoder and more, each cut or padded to the
width set for it, so that the lines form columns in a fixed-width font. A
line template decides what a line holds.

Every MP3 file is analysed by the program itself (ID3v1 and ID3v2 tags, the
MPEG audio frame, Xing and VBRI headers, encoder marks), reading only a few
small blocks per file; files are never changed. By default the lists are
byte-compatible with those of the classic Windows program; options add a
unicode list, tags of every ID3v2 version and APEv2, and exact durations.

The package holds the window, ploqmaker, and ploqmaker-cli, which makes the
same catalogue from a terminal or a script.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps. Qt loads its platform plugins
# at run time, which shlibdeps cannot see: without qt6-qpa-plugins the window cannot open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(PLOQ_BUILD_APP)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only what make install installs: no source package, no other generators.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# Installs a build into a scratch prefix and checks what lands there: the
# programs, the manual's pages and pictures, the example exercises and, with
# the window, the desktop entry and the icon it names, each where it is looked
# for, and nothing else (no tests, no benchmarks, no static libraries).
# With the AVR tool chain, the board's firmware too.
# cmake -DBUILD_DIR=… -DPREFIX=… -DBINDIR=… -DDATADIR=… -DWITH_UI=0|1 -DWITH_FIRMWARE=0|1 -DSOURCE_DIR=… -P check_install.cmake
foreach(var BUILD_DIR PREFIX BINDIR DATADIR WITH_UI WITH_FIRMWARE SOURCE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

set(apps "${DATADIR}/applications")
set(icons "${DATADIR}/icons/hicolor/scalable/apps")
set(expected "${BINDIR}/corvelan-sim")
# Every page and picture of docs/manual and of its English docs/manual/en,
# every example of examples/.
file(GLOB pages RELATIVE "${SOURCE_DIR}/docs/manual" "${SOURCE_DIR}/docs/manual/*.md"
  "${SOURCE_DIR}/docs/manual/img/*.png" "${SOURCE_DIR}/docs/manual/en/*.md" "${SOURCE_DIR}/docs/manual/en/img/*.png")
file(GLOB examples RELATIVE "${SOURCE_DIR}/examples" "${SOURCE_DIR}/examples/*.toml")
if(NOT pages OR NOT examples)
  message(FATAL_ERROR "check_install: no manual pages or examples under ${SOURCE_DIR}")
endif()
list(TRANSFORM pages PREPEND "${DATADIR}/doc/corvelan-rc/")
list(TRANSFORM examples PREPEND "${DATADIR}/corvelan-rc/ejemplos/")
list(APPEND expected ${pages} ${examples})
if(WITH_FIRMWARE)
  list(APPEND expected "${DATADIR}/corvelan-rc/firmware/corvelan-placa.hex")
endif()
if(WITH_UI)
  list(APPEND expected "${BINDIR}/corvelan-rc" "${apps}/corvelan-rc.desktop" "${icons}/corvelan-rc.svg")
endif()
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT expected)
list(SORT found)
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " found_lines "${found}")
  string(REPLACE ";" "\n  " expected_lines "${expected}")
  message(FATAL_ERROR "installed:\n  ${found_lines}\nexpected:\n  ${expected_lines}")
endif()

# The installed simulator runs on its own, away from the build tree.
execute_process(COMMAND "${PREFIX}/${BINDIR}/corvelan-sim" --seconds 0.05
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^tick,t_ms,")
  message(FATAL_ERROR "installed corvelan-sim failed (${rc}): ${err}")
endif()

# The installed examples are good exercise files for the installed simulator
# (exit 1 only says a goal failed, as the start tunings are meant to); a
# hidden plant is drawn for a student, and any other file takes one too.
file(GLOB installed_examples "${PREFIX}/${DATADIR}/corvelan-rc/ejemplos/*.toml")
foreach(example ${installed_examples})
  execute_process(COMMAND "${PREFIX}/${BINDIR}/corvelan-sim" --exercise "${example}" --student prueba
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 AND NOT rc EQUAL 1)
    message(FATAL_ERROR "installed example ${example} is refused (${rc}): ${err}")
  endif()
endforeach()

if(WITH_UI)
  # The menu starts what Exec names and shows what Icon names: both must be
  # installed under those names.
  file(STRINGS "${PREFIX}/${apps}/corvelan-rc.desktop" exec_line REGEX "^Exec=")
  file(STRINGS "${PREFIX}/${apps}/corvelan-rc.desktop" icon_line REGEX "^Icon=")
  string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec_name "${exec_line}")
  string(REGEX REPLACE "^Icon=" "" icon_name "${icon_line}")
  if(NOT EXISTS "${PREFIX}/${BINDIR}/${exec_name}")
    message(FATAL_ERROR "desktop entry starts '${exec_name}', which is not installed in ${BINDIR}")
  endif()
  if(NOT EXISTS "${PREFIX}/${icons}/${icon_name}.svg")
    message(FATAL_ERROR "desktop entry shows icon '${icon_name}', which is not installed in ${icons}")
  endif()

  find_program(XMLLINT xmllint)
  if(NOT XMLLINT)
    message(FATAL_ERROR "xmllint is missing (Debian package libxml2-utils)")
  endif()
  execute_process(COMMAND "${XMLLINT}" --noout "${PREFIX}/${icons}/${icon_name}.svg"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the icon is not well-formed XML:\n${err}")
  endif()

  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(NOT DESKTOP_FILE_VALIDATE)
    message(FATAL_ERROR "desktop-file-validate is missing (Debian package desktop-file-utils)")
  endif()
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${PREFIX}/${apps}/corvelan-rc.desktop"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate:\n${out}${err}")
  endif()
endif()

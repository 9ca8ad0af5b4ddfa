# kesta_install_tool(TARGET SUMMARY): installs a command-line tool and its man
# page, written at build time by help2man from the tool's own --help, so help
# and man page cannot drift. SUMMARY is the man page's one-line NAME text.
#
# The version comes from project(VERSION) through --version-string, so a tool
# needs no --version of its own; --no-discard-stderr keeps a usage text that a
# tool prints on stderr.
option(KESTA_MANPAGES "Write man pages for the tools with help2man" ON)
if(KESTA_MANPAGES AND (KESTA_SANITIZE OR KESTA_FUZZ))
  # Instrumented tools are for tests, not for installing.
  set(KESTA_MANPAGES OFF)
endif()
if(KESTA_MANPAGES)
  find_program(KESTA_HELP2MAN help2man)
  if(NOT KESTA_HELP2MAN)
    message(STATUS "help2man not found (Debian package help2man): no man pages")
    set(KESTA_MANPAGES OFF)
  endif()
endif()

function(kesta_install_tool target summary)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT KESTA_MANPAGES)
    return()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${KESTA_HELP2MAN} --no-info --no-discard-stderr
      --version-string=${PROJECT_VERSION} --name=${summary} --output=${page} $<TARGET_FILE:${target}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${target}
    COMMENT "Writing the man page of ${name}"
    VERBATIM)
  add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

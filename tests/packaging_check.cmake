# SPDX-License-Identifier: GPL-3.0-or-later
# What a software centre and a distribution read beside the programs:
# - the AppStream metainfo passes appstreamcli's validation (no network);
# - each manual page renders through man and groff without a warning;
# - tessaro-cli's page explains every option its --help names, and every key
#   of the settings file.
# Run by CTest with -DMETAINFO=... -DMAN_PAGES=a;b -DCLI=<tessaro-cli> -DCLI_MAN=...
foreach(tool appstreamcli groff man)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "${tool} is missing: bash scripts/install-deps")
  endif()
endforeach()

execute_process(COMMAND ${found_appstreamcli} validate --no-net --pedantic --no-color "${METAINFO}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR out MATCHES "\nW: |\nE: |^W: |^E: ")
  message(FATAL_ERROR "the metainfo does not validate:\n${out}")
endif()

foreach(page ${MAN_PAGES})
  # groff's own warnings (-ww), and man's (--warnings) for what it passes on;
  # man in the C locale, whose hyphens stay hyphens for the search below.
  execute_process(COMMAND ${found_groff} -man -Tutf8 -ww -z "${page}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff warns on ${page}:\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C MANWIDTH=80 ${found_man} --warnings -l "${page}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "man -l warns on ${page}:\n${err}")
  endif()
  if(page STREQUAL CLI_MAN)
    set(cli_page "${text}")
  endif()
endforeach()

execute_process(COMMAND "${CLI}" --help RESULT_VARIABLE rc OUTPUT_VARIABLE help)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tessaro-cli --help failed: ${rc}")
endif()
# The options: "--name" and "-x" at the start of the help's option lines; the
# keys: "section.key" at the start of the settings reference's lines.
string(REGEX MATCHALL "\n  (-[a-z], )?--[a-z-]+" options "${help}")
string(REGEX MATCHALL "\n  [a-z]+\\.[a-z_]+ " keys "${help}")
list(LENGTH options n_options)
list(LENGTH keys n_keys)
if(n_options LESS 5 OR n_keys LESS 20)
  message(FATAL_ERROR "the help's options (${n_options}) or keys (${n_keys}) were not found")
endif()
foreach(entry ${options} ${keys})
  string(REGEX REPLACE "^\n  (-[a-z], )?" "" name "${entry}")
  string(STRIP "${name}" name)
  string(FIND "${cli_page}" "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tessaro-cli's manual page does not explain ${name}")
  endif()
endforeach()

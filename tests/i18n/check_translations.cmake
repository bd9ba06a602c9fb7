# Every text of the window has a finished English translation: lupdate over
# the sources, merged into a copy of i18n/corvelan_en.ts, must find no text
# the file lacks (it would come out unfinished), none the sources dropped
# (vanished), and no translation empty or unfinished.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DLUPDATE=... -P check_translations.cmake
cmake_minimum_required(VERSION 3.25)
set(ts ${WORK_DIR}/corvelan_en.ts)
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY_FILE ${SOURCE_DIR}/i18n/corvelan_en.ts ${ts})
execute_process(COMMAND ${LUPDATE} -silent -I ${SOURCE_DIR}/src -locations none -source-language es -target-language en
                        ${SOURCE_DIR}/src/ui ${SOURCE_DIR}/app -ts ${ts}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${status}):\n${out}${err}")
endif()
file(READ ${ts} text)
# Characters that would split or nest a CMake list.
string(REPLACE ";" "," text "${text}")
string(REPLACE "[" "(" text "${text}")
string(REPLACE "]" ")" text "${text}")
string(REGEX MATCHALL "<message>[^<]*<source>[^<]*</source>[^<]*<translation[^>]*(/>|>[^<]*</translation>)" messages "${text}")
set(faults "")
set(count 0)
foreach(m IN LISTS messages)
  math(EXPR count "${count} + 1")
  string(REGEX MATCH "<source>([^<]*)</source>" _ "${m}")
  set(source "${CMAKE_MATCH_1}")
  if(m MATCHES "type=\"unfinished\"")
    string(APPEND faults "no finished English for: ${source}\n")
  elseif(m MATCHES "type=\"(vanished|obsolete)\"")
    string(APPEND faults "no longer in the sources: ${source}\n")
  elseif(m MATCHES "<translation[^>]*/>" OR m MATCHES "<translation>[ \t\n]*</translation>")
    string(APPEND faults "empty English for: ${source}\n")
  endif()
endforeach()
string(REGEX MATCHALL "<message" all "${text}")
list(LENGTH all total)
if(NOT total EQUAL count)
  string(APPEND faults "${total} messages, ${count} read: a message this check cannot read\n")
endif()
if(count EQUAL 0)
  string(APPEND faults "no messages found\n")
endif()
if(faults)
  message(FATAL_ERROR "i18n/corvelan_en.ts:\n${faults}Run lupdate -I src -locations none -source-language es "
                      "-target-language en src/ui app -ts i18n/corvelan_en.ts and translate.")
endif()
message(STATUS "${count} texts, all translated")

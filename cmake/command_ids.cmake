# The engine's named command slots and argument ids, generated from engine/script/commands.txt,
# the one table that vkc also reads. Generated at configure time; the file is rewritten only
# when its text changes, so an unrelated edit of the table rebuilds nothing.
set(VK_COMMAND_TABLE ${CMAKE_SOURCE_DIR}/engine/script/commands.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VK_COMMAND_TABLE})

# "query_thread" -> "QueryThread"
function(vk_camel out name)
  string(REPLACE "_" ";" parts "${name}")
  set(r "")
  foreach(p ${parts})
    string(SUBSTRING "${p}" 0 1 head)
    string(SUBSTRING "${p}" 1 -1 tail)
    string(TOUPPER "${head}" head)
    string(APPEND r "${head}${tail}")
  endforeach()
  set(${out} "${r}" PARENT_SCOPE)
endfunction()

file(STRINGS ${VK_COMMAND_TABLE} lines)
set(slots "")
set(args "")
set(command "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9]+)[ \t]+([A-Za-z0-9_]+)[ \t]*$")
    vk_camel(command "${CMAKE_MATCH_2}")
    string(APPEND slots "constexpr uint8_t kCmd${command} = ${CMAKE_MATCH_1};\n")
    string(APPEND args "\n")
  elseif(line MATCHES "^[ \t]+([0-9]+)[ \t]+([A-Za-z0-9_]+)[ \t]+")
    if(command STREQUAL "")
      message(FATAL_ERROR "commands.txt: argument ${CMAKE_MATCH_2} before any command")
    endif()
    vk_camel(arg "${CMAKE_MATCH_2}")
    string(APPEND args "constexpr uint8_t kArg${command}${arg} = ${CMAKE_MATCH_1};\n")
  endif()
endforeach()

set(VK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${VK_GENERATED_DIR}/engine/script/command_ids.h CONTENT
"// Generated from engine/script/commands.txt: edit that table, not this file.
#pragma once

#include <cstdint>

// Command slots.
${slots}
// Argument ids, by command.
${args}" @ONLY)

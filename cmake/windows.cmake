# What a Windows program of this project carries: the manifest that makes
# its code page UTF-8 (cmake/windows/utf8.rc, compiled by windres). A no-op
# on other systems.
function(corvelan_program target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/utf8.rc)
  endif()
endfunction()

# Platform code sits in *_windows.cpp files beside their *_posix.cpp twins: keeps the
# half that belongs to this build in the list named by sources_variable.
function(lintera_keep_platform_half sources_variable)
  if(WIN32)
    set(other_half "_posix\\.cpp$")
  else()
    set(other_half "_windows\\.cpp$")
  endif()
  list(FILTER ${sources_variable} EXCLUDE REGEX "${other_half}")
  set(${sources_variable} ${${sources_variable}} PARENT_SCOPE)
endfunction()

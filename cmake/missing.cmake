# What a part of the build or its tests needs and the machine lacks: the
# part is left out and CMake says so; in CI (the environment variable CI
# set, and not 0 or false) a missing package is a missing install step, and
# the configuration fails instead.
function(upgma_missing why)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "0" AND NOT "$ENV{CI}" STREQUAL "false")
    message(FATAL_ERROR "${why}; CI must build and test every part")
  endif()
  message(STATUS "${why}")
endfunction()

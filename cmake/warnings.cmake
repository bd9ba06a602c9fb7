# Shared compile settings: warnings on, and floating point that gives the same
# bits in every build (no fused multiply-add, no fast-math).
add_library(corvelan_options INTERFACE)
target_compile_options(corvelan_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -ffp-contract=off -fno-fast-math)
if(CORVELAN_WERROR)
  target_compile_options(corvelan_options INTERFACE -Werror)
endif()

# Compile settings every target of ours links to; nothing is set globally.
add_library(vak_warnings INTERFACE)
target_compile_features(vak_warnings INTERFACE cxx_std_17)
target_compile_options(vak_warnings INTERFACE -Wall -Wextra -Werror -Wconversion -Wno-sign-conversion)

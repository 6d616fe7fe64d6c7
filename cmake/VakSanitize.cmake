# Sanitizer build: AddressSanitizer and UndefinedBehaviorSanitizer on every
# target of ours (they all link vak_warnings). The booters hold a JVM, which
# uses SIGSEGV and SIGBUS itself and never frees much of what it allocates:
# the sanitize test preset sets ASAN_OPTIONS so that its signals stay its own
# and leaks are left to the valgrind runs over boot.
option(VAK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VAK_SANITIZE)
    target_compile_options(vak_warnings INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(vak_warnings INTERFACE -fsanitize=address,undefined)
endif()

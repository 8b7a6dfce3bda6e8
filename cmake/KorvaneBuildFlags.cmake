# One interface target that every target of ours links: language level, warnings, Qt hygiene.
add_library(korvane_build_flags INTERFACE)
target_compile_features(korvane_build_flags INTERFACE cxx_std_20)
target_compile_options(korvane_build_flags INTERFACE
    -Wall -Wextra -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor)
target_compile_definitions(korvane_build_flags INTERFACE
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_STRICT_ITERATORS
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING)
if(KORVANE_WERROR)
    target_compile_options(korvane_build_flags INTERFACE -Werror)
endif()

if(KORVANE_SANITIZE)
    # float-cast-overflow is not part of "undefined" in GCC: a double out of int range cast to
    # int must fail the suite like any other undefined behaviour.
    set(_korvane_san -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined,float-cast-overflow)
    target_compile_options(korvane_build_flags INTERFACE ${_korvane_san} -O1 -g)
    target_link_options(korvane_build_flags INTERFACE ${_korvane_san})
endif()

# The libFuzzer build (clang only, scripts/fuzz.sh): every object instrumented for coverage and
# checked by ASan and UBSan; the fuzz targets link libFuzzer's driver themselves.
if(KORVANE_FUZZ)
    set(_korvane_fuzz_san -fsanitize=address,undefined,float-cast-overflow
        -fno-sanitize-recover=undefined,float-cast-overflow)
    target_compile_options(korvane_build_flags INTERFACE -fsanitize=fuzzer-no-link
        ${_korvane_fuzz_san} -fno-omit-frame-pointer -O1 -g)
    target_link_options(korvane_build_flags INTERFACE ${_korvane_fuzz_san})
endif()

# Debian's hardening: read-only relocations bound at start everywhere; stack protection and
# fortified libc calls in the optimised builds that ship (the sanitizers and libFuzzer bring
# checks of their own, and fortify needs the optimiser).
target_link_options(korvane_build_flags INTERFACE -Wl,-z,relro -Wl,-z,now)
if(NOT KORVANE_SANITIZE AND NOT KORVANE_FUZZ)
    include(CheckCXXCompilerFlag)
    set(_korvane_hardening -fstack-protector-strong -Wformat -Werror=format-security)
    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "KORVANE_HAS${flag}" _var)
        check_cxx_compiler_flag(${flag} ${_var})
        if(${_var})
            list(APPEND _korvane_hardening ${flag})
        endif()
    endforeach()
    target_compile_options(korvane_build_flags INTERFACE
        "$<$<NOT:$<CONFIG:Debug>>:${_korvane_hardening}>")
    target_compile_definitions(korvane_build_flags INTERFACE
        $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

# tarn_gtest(NAME SOURCES a.cpp b.cpp LIBS x y)
# A GoogleTest program registered with CTest. In the Windows tree CTest runs it
# under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
function(tarn_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${TARN_ROOT}/tests/support)
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# tarn_fuzzer(NAME SOURCES ... LIBS ... [SECONDS n] [SEEDS dir...])
# A libFuzzer target, only in the sanitizer tree. CTest runs a short smoke run
# (SECONDS, default 20) seeded from the SEEDS folders and bench/corpus/NAME; bench/fuzz
# runs long ones and keeps their minimized corpus there.
function(tarn_fuzzer name)
  if(NOT TARN_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(T "" "SECONDS" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT T_SECONDS)
    set(T_SECONDS 20)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  # The corpus kept by the long runs of bench/fuzz seeds the smoke run as well.
  set(kept ${TARN_ROOT}/bench/corpus/${name})
  if(EXISTS ${kept})
    list(APPEND T_SEEDS ${kept})
  endif()
  add_test(NAME ${name}-smoke COMMAND ${name} -max_total_time=${T_SECONDS} -rss_limit_mb=2048 -timeout=10 ${corpus} ${T_SEEDS})
  set_tests_properties(${name}-smoke PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()

# One place for the build hygiene of every target: warnings, warnings as errors in CI,
# sanitizers and fuzzing coverage as options, and no floating-point contraction (the rules must give the same
# numbers on every compiler).
function(stage_hygiene target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter
                                           -ffp-contract=off)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # RapidJSON's iterators predate C++20's rewritten comparisons.
    target_compile_options(${target} PRIVATE -Wno-ambiguous-reversed-operator)
  endif()
  if(PIPFUSE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(PIPFUSE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE
                             -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitizer-ignorelist.txt)
    endif()
  endif()
  if(PIPFUSE_FUZZ)
    # Coverage feedback for the fuzz targets in every library they reach; programs that are
    # not fuzz targets still link, the sanitizer runtime answers the coverage hooks.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# kesta_unity_batches(TARGET SIZE): compiles TARGET's C++ sources SIZE to a
# translation unit, in the order they are listed (a source marked
# SKIP_UNITY_BUILD_INCLUSION is compiled alone). Call it once the target has
# all its sources. CMake's own unity build
# names each source in its batch files by its absolute path, so that another
# clone of the same sources (CI's fresh one) compiles other text and misses
# the compiler cache; these batch files name each source by its path from the
# batch file's folder, which is the same in every clone. The sources of one
# batch share a translation unit: names at file scope, anonymous namespaces
# included, must not clash between them.
function(kesta_unity_batches target size)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(folder ${binary_dir}/${target}.batches)
  set(kept)
  set(batches)
  set(text "")
  set(count 0)
  list(LENGTH sources left)
  foreach(source IN LISTS sources)
    math(EXPR left "${left} - 1")
    get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(source MATCHES "\\.cpp$" AND NOT alone)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      file(RELATIVE_PATH from_batch ${folder} ${path})
      string(APPEND text "#include \"${from_batch}\"\n")
      math(EXPR count "${count} + 1")
    else()
      list(APPEND kept ${source})
    endif()
    if(count EQUAL size OR (left EQUAL 0 AND count GREATER 0))
      list(LENGTH batches index)
      set(batch ${folder}/batch_${index}.cpp)
      # Written only when it changes, so that a new configure rebuilds nothing.
      set(old "")
      if(EXISTS ${batch})
        file(READ ${batch} old)
      endif()
      if(NOT old STREQUAL text)
        file(WRITE ${batch} "${text}")
      endif()
      list(APPEND batches ${batch})
      set(text "")
      set(count 0)
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()

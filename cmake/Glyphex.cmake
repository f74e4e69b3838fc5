# Helpers shared by every library of the tree.
#
# Each library is made of whole folders: every .cpp/.h under them belongs to
# it, so adding a class is adding its two files (CONFIGURE_DEPENDS re-globs).

set(GLYPHEX_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# GCC 12's straight-line vectoriser drops a pair of double -> float -> double
# conversions (`{double(float(a)), double(float(b))}` comes out unrounded),
# and the model rounds to single precision on purpose in many places. The
# imaging engine works in float throughout and keeps the vectoriser.
set(GLYPHEX_FLOAT_SAFETY)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(GLYPHEX_FLOAT_SAFETY -fno-tree-slp-vectorize)
endif()

# A library over whole folders. Which of our libraries it may use is exactly
# its PUBLIC_LIBS (and theirs, as the compiler sees them): the layering check
# below refuses an include of any other library's folder.
# ---- Layering -------------------------------------------------------------------
#
# Every library of ours shares the tree's root as include root, so a wrong
# include would compile. The `layering` target, part of every build and built
# before any library, reads each library's #include "..." lines and fails on
# one that names a folder of a library it does not use (cmake/CheckLayering.cmake).

function(glyphex_register_layer name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;FILES;USES" ${ARGN})
  get_property(known GLOBAL PROPERTY GLYPHEX_LAYERS)
  set(uses)
  foreach(lib IN LISTS ARG_USES)
    if(lib IN_LIST known)
      list(APPEND uses ${lib})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY GLYPHEX_LAYERS ${name})
  set_property(GLOBAL PROPERTY GLYPHEX_LAYER_FOLDERS_${name} ${ARG_FOLDERS})
  set_property(GLOBAL PROPERTY GLYPHEX_LAYER_USES_${name} ${uses})
  set_property(GLOBAL APPEND PROPERTY GLYPHEX_LAYER_FILES ${ARG_FILES})
endfunction()

# The folders a library may include from: its own and those of every library
# it uses, directly or through another.
function(glyphex_allowed_folders name out)
  set(pending ${name})
  set(seen)
  set(folders)
  while(pending)
    list(POP_FRONT pending lib)
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_property(own GLOBAL PROPERTY GLYPHEX_LAYER_FOLDERS_${lib})
    get_property(uses GLOBAL PROPERTY GLYPHEX_LAYER_USES_${lib})
    list(APPEND folders ${own})
    list(APPEND pending ${uses})
  endwhile()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# Within a library, the folders of one root (the windows' features under
# Sources/Window, the model's parts under Sources/Core3) state which of their
# sibling folders they may include: after ROOT, pairs of a folder and the
# quoted list of siblings it uses ("*" for all, "-" for none). Every sub-folder of the root
# needs a pair, so a new folder states its rule. OUTSIDE names folders of the
# same library that may include no folder of the root at all.
function(glyphex_folder_rules)
  cmake_parse_arguments(ARG "" "ROOT" "OUTSIDE;RULES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY GLYPHEX_FOLDER_ROOTS ${ARG_ROOT})
  set_property(GLOBAL PROPERTY GLYPHEX_FOLDER_OUTSIDE_${ARG_ROOT} ${ARG_OUTSIDE})
  set(rules ${ARG_RULES})
  set(ruled)
  while(rules)
    list(POP_FRONT rules folder uses)
    list(APPEND ruled ${folder})
    if(uses STREQUAL "-")
      set(uses "")
    endif()
    string(REPLACE " " ";" uses "${uses}")
    set_property(GLOBAL PROPERTY GLYPHEX_FOLDER_USES_${ARG_ROOT}/${folder} "${uses}")
  endwhile()
  set_property(GLOBAL PROPERTY GLYPHEX_FOLDER_RULED_${ARG_ROOT} ${ruled})
endfunction()

# Called once, after every library is defined.
function(glyphex_layering_check)
  get_property(layers GLOBAL PROPERTY GLYPHEX_LAYERS)
  get_property(files GLOBAL PROPERTY GLYPHEX_LAYER_FILES)
  set(manifest "${CMAKE_BINARY_DIR}/layering-manifest.cmake")
  set(text "# Generated: each library's folders and the folders it may include from.\n")
  string(APPEND text "set(LAYERS ${layers})\n")
  foreach(lib IN LISTS layers)
    get_property(own GLOBAL PROPERTY GLYPHEX_LAYER_FOLDERS_${lib})
    glyphex_allowed_folders(${lib} allowed)
    list(REMOVE_DUPLICATES allowed)
    string(APPEND text "set(FOLDERS_${lib} ${own})\nset(ALLOWED_${lib} ${allowed})\n")
  endforeach()
  get_property(roots GLOBAL PROPERTY GLYPHEX_FOLDER_ROOTS)
  string(APPEND text "set(FOLDER_ROOTS ${roots})\n")
  foreach(root IN LISTS roots)
    get_property(ruled GLOBAL PROPERTY GLYPHEX_FOLDER_RULED_${root})
    get_property(outside GLOBAL PROPERTY GLYPHEX_FOLDER_OUTSIDE_${root})
    string(APPEND text "set(RULED_${root} ${ruled})\nset(OUTSIDE_${root} ${outside})\n")
    foreach(folder IN LISTS ruled)
      get_property(uses GLOBAL PROPERTY GLYPHEX_FOLDER_USES_${root}/${folder})
      string(APPEND text "set(USES_${root}/${folder} \"${uses}\")\n")
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${text}")
  set(stamp "${CMAKE_BINARY_DIR}/layering.stamp")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DMANIFEST=${manifest} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake
    DEPENDS ${files} ${manifest} ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake
    COMMENT "Checking that every library includes only the libraries it uses"
    VERBATIM)
  add_custom_target(layering ALL DEPENDS ${stamp})
  foreach(lib IN LISTS layers)
    get_target_property(type ${lib} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      add_dependencies(${lib} layering)
    endif()
  endforeach()
endfunction()

function(glyphex_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;PUBLIC_LIBS;PCH" ${ARGN})
  set(files)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(APPEND files ${found})
  endforeach()
  glyphex_register_layer(${name} FOLDERS ${ARG_FOLDERS} FILES ${files} USES ${ARG_PUBLIC_LIBS})
  set(cpp_files ${files})
  list(FILTER cpp_files INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_files)
    # A layer whose folders are still empty: an interface library keeps the
    # targets that link it valid.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${files})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
  target_compile_options(${name} PRIVATE ${GLYPHEX_WARNINGS})
  if(NOT name STREQUAL "GXPlatformCoreImage")
    target_compile_options(${name} PRIVATE ${GLYPHEX_FLOAT_SAFETY})
  endif()
  # Every function and variable of the layers below the user interface in a
  # section of its own: a program that uses only part of the core (a
  # command-line tool) links with --gc-sections and --as-needed
  # (glyphex_lean_link) and keeps only what it reaches, and with it loads
  # only the shared libraries that part needs. The unity batches would
  # otherwise bring whole batches, and every library they name, along.
  if(NOT name STREQUAL "GXUI")
    target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
  endif()
  target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/GlyphexPch.h)
  glyphex_unity_register(${name})
endfunction()

# A program linked with only the sections it reaches (see glyphex_library)
# and only the shared libraries those name. A process's start loads and
# relocates every library it links, needed or not: for a short-lived tool
# that is a large part of its time.
function(glyphex_lean_link target)
  target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--as-needed)
endfunction()

# A test executable over the test sources of some folders under Tests/.
# LABEL gl runs it on a real X server (xvfb-run), anything else offscreen.
function(glyphex_test name)
  cmake_parse_arguments(ARG "" "LABEL" "FOLDERS;EXCLUDE;LIBS" ${ARGN})
  set(files)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(APPEND files ${found})
  endforeach()
  # A sub-folder that another test executable owns (one that needs a real X
  # server, say).
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT files)
    return()
  endif()
  add_executable(${name} ${files})
  # Test data is found through GXTestSupport (Tests/Support/TestPaths.h),
  # never through a path on the compile line: that would make every test
  # translation unit differ between clones and miss the compiler cache.
  # The entry point (Tests/TestMain.cpp) is compiled once, in GXTestMain.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GXTestMain GXTestSupport GTest::gtest GTest::gmock Qt6::Widgets)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Tests)
  # Test code is most of the translation units and does little work of its
  # own: compiling it without optimisation halves the build on small machines.
  target_compile_options(${name} PRIVATE ${GLYPHEX_WARNINGS} -O0)
  # In a unity batch a test file is no longer the main file, and GCC would
  # then warn about every test whose fixture lives in an anonymous namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # Every test file includes GoogleTest: it is precompiled with the rest,
  # once for every test executable, by the test entry point
  # (Tests/CMakeLists.txt), whose options match a test's.
  target_precompile_headers(${name} REUSE_FROM GXTestMain)
  if(ARG_LABEL STREQUAL "gl")
    set(platform xcb)
  else()
    set(platform offscreen)
    set(ARG_LABEL plain)
  endif()
  glyphex_unity_register(${name} BATCH ${GLYPHEX_UNITY_TEST_BATCH})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};GLYPHEX_RESOURCES=${CMAKE_SOURCE_DIR}/Resources")
endfunction()

# ---- Unity batches -----------------------------------------------------------
#
# Most of a clean build is the compiler reading the same headers again for
# every file. Each library, test executable and the benchmarks compile their
# files in batches instead: one generated file per GLYPHEX_UNITY_BATCH files
# (GLYPHEX_UNITY_TEST_BATCH for a test executable, whose files are compiled
# without optimisation, so reading the headers is nearly all of their cost),
# which includes them one after another (CMake's own unity build names the
# files by absolute path, which would make every clone miss the compiler
# cache; these name them from the tree's root, which every target has as
# include root). So file-local names (anonymous namespaces, `static`) must be
# unique within a target, as if it were one file; a new file is picked up by
# the folder globs and joins the batches by itself.
#
# A file is compiled on its own when it carries options of its own (compile
# definitions, options, include folders, no precompiled header), when another
# target compiles it too, or when it is listed in GLYPHEX_UNITY_ALONE.
# GLYPHEX_UNITY=OFF compiles every file on its own, as before.
option(GLYPHEX_UNITY "Compile the files of each target in batches (unity build)" ON)
set(GLYPHEX_UNITY_BATCH 8 CACHE STRING "Files per unity batch")
set(GLYPHEX_UNITY_TEST_BATCH 16 CACHE STRING "Files per unity batch of a test executable")
# The one file that answers whether the authoring items are built: turning the
# option rebuilds only it.
set(GLYPHEX_UNITY_ALONE ${CMAKE_SOURCE_DIR}/Sources/Window/Document/GXAuthoringPreviews.cpp)

# BATCH n: files per batch for this target (GLYPHEX_UNITY_BATCH unless given).
function(glyphex_unity_register target)
  cmake_parse_arguments(ARG "" "BATCH" "" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH ${GLYPHEX_UNITY_BATCH})
  endif()
  set_property(GLOBAL APPEND PROPERTY GLYPHEX_UNITY_TARGETS ${target})
  set_property(GLOBAL PROPERTY GLYPHEX_UNITY_BATCH_${target} ${ARG_BATCH})
endfunction()

function(_glyphex_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _glyphex_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A target's C++ sources as absolute paths.
function(_glyphex_target_cpp target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(result)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\$<" OR NOT src MATCHES "\\.(cpp|cxx|cc)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
    list(APPEND result ${path})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Called once, at the end of the top-level configuration (every target and
# every source property is known by then).
function(glyphex_unity_batches)
  if(NOT GLYPHEX_UNITY)
    return()
  endif()
  _glyphex_all_targets(${CMAKE_SOURCE_DIR} all)
  # How many targets compile each file.
  set(seen)
  set(shared)
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    _glyphex_target_cpp(${target} files)
    list(REMOVE_DUPLICATES files)
    foreach(file IN LISTS files)
      if(file IN_LIST seen)
        list(APPEND shared ${file})
      else()
        list(APPEND seen ${file})
      endif()
    endforeach()
  endforeach()
  get_property(targets GLOBAL PROPERTY GLYPHEX_UNITY_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(bindir ${target} BINARY_DIR)
    _glyphex_target_cpp(${target} files)
    set(batched)
    foreach(file IN LISTS files)
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${file} NORMALIZE in_tree)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${file} NORMALIZE generated)
      if(NOT in_tree OR generated OR file IN_LIST shared OR file IN_LIST GLYPHEX_UNITY_ALONE)
        continue()
      endif()
      set(own)
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                       SKIP_PRECOMPILE_HEADERS HEADER_FILE_ONLY)
        get_source_file_property(value ${file} DIRECTORY ${dir} ${property})
        if(value)
          set(own TRUE)
        endif()
      endforeach()
      if(NOT own)
        list(APPEND batched ${file})
      endif()
    endforeach()
    list(SORT batched)
    get_property(size GLOBAL PROPERTY GLYPHEX_UNITY_BATCH_${target})
    list(LENGTH batched count)
    if(count LESS 2)
      continue()
    endif()
    set(index 0)
    set(batch 0)
    set(text "")
    set(outputs)
    foreach(file IN LISTS batched)
      file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${file})
      string(APPEND text "#include \"${name}\"\n")
      math(EXPR index "${index} + 1")
      if(index EQUAL size)
        set(output ${bindir}/${target}_unity/batch_${batch}.cpp)
        file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
        list(APPEND outputs ${output})
        math(EXPR batch "${batch} + 1")
        set(index 0)
        set(text "")
      endif()
    endforeach()
    if(index GREATER 0)
      set(output ${bindir}/${target}_unity/batch_${batch}.cpp)
      file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
      list(APPEND outputs ${output})
    endif()
    set_source_files_properties(${batched} DIRECTORY ${dir} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${outputs})
  endforeach()
endfunction()

# ---- The fuzz build's compiler ------------------------------------------------
#
# `make fuzz` compiles the libraries and the fuzz entries with clang 14, which
# refuses some code GCC takes (a structured binding captured by a lambda, a
# template used with a type still incomplete at the end of a unity batch).
# So that the main build catches that at once, and not a fuzz build half an
# hour later, every build also runs clang 14's front end alone
# (-fsyntax-only: no code is made) over what the fuzz build compiles, batch
# for batch: one check per compiled file of those targets, run again only
# when the file or a header it reads changes, and built as part of `all`.
option(GLYPHEX_CLANG_CHECK "Check what the fuzz build compiles with clang 14's front end" ON)

# Called once, after the unity batches are made. TARGETS: the targets whose
# files the fuzz build compiles.
function(glyphex_clang_check)
  cmake_parse_arguments(ARG "" "" "TARGETS" ${ARGN})
  if(NOT GLYPHEX_CLANG_CHECK OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  find_program(GLYPHEX_CLANG14 clang++-14)
  if(NOT GLYPHEX_CLANG14)
    message(WARNING "clang++-14 is not installed (scripts/install-deps installs it): the build does not check "
                    "what the fuzz build compiles")
    return()
  endif()
  add_custom_target(clang_check ALL)
  foreach(target IN LISTS ARG_TARGETS)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(bindir ${target} BINARY_DIR)
    _glyphex_target_cpp(${target} files)
    set(stamps)
    # The system's own folder stays where the compiler has it: named with -I it
    # would come before the standard library's wrappers.
    set(includes "-I$<JOIN:$<FILTER:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,EXCLUDE,^/usr/include(/[^/]*-linux-gnu[^/]*)?/?$>,$<SEMICOLON>-I>")
    set(definitions "-D$<JOIN:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,$<SEMICOLON>-D>")
    set(flags -std=c++20 -fPIC -w ${definitions} ${includes})
    # The common headers precompiled once for the target, as its own build does.
    set(pch ${bindir}/${target}_clang_check/GlyphexPch.h.pch)
    add_custom_command(OUTPUT ${pch}
      COMMAND ${GLYPHEX_CLANG14} ${flags} -x c++-header ${CMAKE_SOURCE_DIR}/cmake/GlyphexPch.h -o ${pch}
              -MD -MF ${pch}.d -MT ${pch}
      DEPENDS ${CMAKE_SOURCE_DIR}/cmake/GlyphexPch.h
      DEPFILE ${pch}.d
      COMMENT "Precompiling the common headers for ${target}'s clang check"
      COMMAND_EXPAND_LISTS VERBATIM)
    foreach(file IN LISTS files)
      get_source_file_property(batched ${file} DIRECTORY ${dir} HEADER_FILE_ONLY)
      if(batched)
        continue()
      endif()
      set(own)
      set(needs)
      get_source_file_property(skip_pch ${file} DIRECTORY ${dir} SKIP_PRECOMPILE_HEADERS)
      get_source_file_property(file_definitions ${file} DIRECTORY ${dir} COMPILE_DEFINITIONS)
      if(file_definitions)
        # Definitions of its own do not go with the target's precompiled
        # headers: the headers are read as text.
        foreach(definition IN LISTS file_definitions)
          list(APPEND own -D${definition})
        endforeach()
        if(NOT skip_pch)
          list(APPEND own -include ${CMAKE_SOURCE_DIR}/cmake/GlyphexPch.h)
        endif()
      elseif(NOT skip_pch)
        list(APPEND own -include-pch ${pch})
        set(needs ${pch})
      endif()
      get_source_file_property(clang_options ${file} DIRECTORY ${dir} GLYPHEX_CLANG_OPTIONS)
      if(clang_options)
        list(APPEND own ${clang_options})
      endif()
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${file} NORMALIZE generated)
      if(generated)
        file(RELATIVE_PATH name ${CMAKE_BINARY_DIR} ${file})
      else()
        file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${file})
      endif()
      string(MAKE_C_IDENTIFIER "${name}" name)
      set(stamp ${bindir}/${target}_clang_check/${name}.stamp)
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${GLYPHEX_CLANG14} ${flags} -fsyntax-only ${own} -MD -MF ${stamp}.d -MT ${stamp} ${file}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${file} ${needs}
        DEPFILE ${stamp}.d
        COMMENT "Checking ${name} with clang 14's front end"
        COMMAND_EXPAND_LISTS VERBATIM)
      list(APPEND stamps ${stamp})
    endforeach()
    # After the target itself, which makes the files its sources include
    # (moc output).
    add_custom_target(${target}_clang_check DEPENDS ${stamps})
    add_dependencies(${target}_clang_check ${target})
    add_dependencies(clang_check ${target}_clang_check)
  endforeach()
endfunction()

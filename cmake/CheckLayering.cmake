# Run by the `layering` target (cmake/Glyphex.cmake): fails when a file of one
# of our libraries includes a header from a folder of a library it does not
# use. Includes without a folder (a moc file, a header beside the file) and
# system headers are not ours to check.
include(${MANIFEST})

set(violations)
foreach(lib IN LISTS LAYERS)
  foreach(folder IN LISTS FOLDERS_${lib})
    file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
    foreach(path IN LISTS files)
      file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/[^\"]*\"")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
        set(allowed FALSE)
        foreach(root IN LISTS ALLOWED_${lib})
          string(FIND "${included}" "${root}/" at)
          if(at EQUAL 0)
            set(allowed TRUE)
            break()
          endif()
        endforeach()
        if(NOT allowed)
          file(RELATIVE_PATH shown ${SOURCE_DIR} ${path})
          list(APPEND violations "  ${shown} (${lib}) includes \"${included}\"")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n" text)
  message(FATAL_ERROR "Includes across the layering of ARCHITECTURE.md; a library may include only "
                      "its own folders and those of the libraries it links (PUBLIC_LIBS):\n${text}")
endif()
file(TOUCH ${STAMP})
